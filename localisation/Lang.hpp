#pragma once

#include "engine/Component.hpp"
#include "engine/Outline.hpp"
#include "engine/Ref.hpp"

#include <cstdint>
#include <string>
#include <utility>

namespace engine {
class Text;
}

namespace glintway {

// Puts the localised text of `locID` into the engine::Text on the same object,
// on its first frame (the table is loaded by then). The text is formatted with
// an empty argument list, so "{{" shows as "{" and a placeholder throws.
//
// A heading (a bold text of at least kHeadingSize) is styled for the language
// each time its text is said: bold in English; in Chinese without the
// synthetic bold, which at heading sizes runs the strokes of dense characters
// together, and given its weight back by an even edge of its own colour.
class Lang : public engine::Component {
public:
    static constexpr float kHeadingSize = 70.0f;

    Lang() = default;
    explicit Lang(std::string id) : locID(std::move(id)) {}

    std::string locID;

    void onFirstFrame() override;
    // Says the text again (the language changed), in the language's style.
    void refresh() { onFirstFrame(); }

    // Whether the text is a heading (known from its first frame on).
    [[nodiscard]] bool heading() const { return heading_ == Heading::yes; }

    // Writes the localised text of `id` into `target` (nullptr: nothing to
    // fill); logs and leaves the text when either is missing. Shared by the
    // label components.
    static void Fill(std::string* target, const engine::Component& holder, const std::string& id,
                     const char* kind);

private:
    enum class Heading : std::uint8_t { unknown, no, yes };

    void styleHeading(engine::Text& text);

    Heading heading_ = Heading::unknown;
    // The edge that gives a Chinese heading its weight (a heading with a
    // glow of its own keeps its glow and gets none).
    engine::Ref<engine::Outline> weight_;
};

} // namespace glintway
