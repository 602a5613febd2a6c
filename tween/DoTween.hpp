#pragma once

namespace glintway {

class swayLine;

// The per-frame apply step of one kind of tween. A member pointer rather than
// a bound callable, so a copied component applies its own values.
using DoTween = void (swayLine::*)();

} // namespace glintway
