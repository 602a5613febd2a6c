#pragma once

#include "engine/Component.hpp"
#include "engine/Ref.hpp"
#include "engine/Text.hpp"

#include <string>

namespace engine {

// A single-line text field: shows `text()` in its text component, and the
// placeholder while the text is empty.
class InputField : public Component {
public:
    Ref<Text> textComponent;
    Ref<Text> placeholder;
    int characterLimit = 0; // 0: no limit, in characters

    [[nodiscard]] const std::string& text() const { return text_; }
    // Cut to the character limit, then shown.
    void setText(const std::string& value);

    void onFirstFrame() override { setText(text_); }

private:
    std::string text_;
};

} // namespace engine
