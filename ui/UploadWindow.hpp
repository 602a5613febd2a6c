#pragma once

#include "engine/Component.hpp"
#include "engine/RectTransform.hpp"
#include "engine/Ref.hpp"

#include <vector>

namespace glintway {

// Marks the upload-confirmation window for the menu controller; its first
// child is the panel that scales in. No behaviour of its own.
class UploadWindow : public engine::Component {
public:
    // Set in the scene; nothing reads it.
    std::vector<engine::Ref<engine::RectTransform>> scalableObjects;
};

} // namespace glintway
