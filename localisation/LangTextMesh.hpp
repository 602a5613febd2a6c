#pragma once

#include "engine/Component.hpp"
#include "engine/Ref.hpp"
#include "engine/TextMesh.hpp"

#include <string>
#include <utility>

namespace glintway {

// Puts the localised text of `locID` into `textMesh` on its first frame,
// formatted like Lang's (an empty argument list).
class LangTextMesh : public engine::Component {
public:
    LangTextMesh() = default;
    explicit LangTextMesh(std::string id, engine::Ref<engine::TextMesh> mesh = {})
        : locID(std::move(id)), textMesh(std::move(mesh)) {}

    std::string locID;
    engine::Ref<engine::TextMesh> textMesh;

    void onFirstFrame() override;
};

} // namespace glintway
