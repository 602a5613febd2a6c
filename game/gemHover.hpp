#pragma once

#include "engine/Component.hpp"

namespace glintway {

// A marker the scene may put on gem objects; it has no behaviour of its own.
class gemHover : public engine::Component {};

} // namespace glintway
