#pragma once

namespace glintway {

// An easing curve: elapsed time, start value, change (end minus start) and
// duration in, the eased value out. Pure; no state.
using EasingMethod = float (*)(float time, float start, float end, float Value);

} // namespace glintway
