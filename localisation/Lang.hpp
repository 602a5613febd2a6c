#pragma once

#include "engine/Component.hpp"

#include <string>
#include <utility>

namespace glintway {

// Puts the localised text of `locID` into the engine::Text on the same object,
// on its first frame (the table is loaded by then). The text is formatted with
// an empty argument list, so "{{" shows as "{" and a placeholder throws.
class Lang : public engine::Component {
public:
    Lang() = default;
    explicit Lang(std::string id) : locID(std::move(id)) {}

    std::string locID;

    void onFirstFrame() override;
    // Says the text again (the language changed).
    void refresh() { onFirstFrame(); }

    // Writes the localised text of `id` into `target` (nullptr: nothing to
    // fill); logs and leaves the text when either is missing. Shared by the
    // label components.
    static void Fill(std::string* target, const engine::Component& holder, const std::string& id,
                     const char* kind);
};

} // namespace glintway
