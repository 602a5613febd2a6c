#include "ui/Button2DVector.hpp"

namespace glintway {

// No debug lines in this engine: nothing to draw, nothing to log every frame.
void Button2DVector::onFrame() {}

} // namespace glintway
