#include "engine/GameObject.hpp"
#include "engine/InputField.hpp"
#include "engine/RectTransform.hpp"
#include "engine/Utf8.hpp"

namespace engine {

glm::vec3 RectTransform::localScale() const {
    return transform().localScale();
}

void RectTransform::setLocalScale(glm::vec3 scale) {
    transform().setLocalScale(scale);
}

void InputField::setText(const std::string& value) {
    // Counted in characters, by the one UTF-8 rule the keyboard and the text layout use.
    text_ = characterLimit > 0 ? Utf8::prefix(value, static_cast<std::size_t>(characterLimit))
                               : Utf8::repaired(value);
    if (Text* t = textComponent.get()) {
        t->text = text_;
    }
    if (Text* p = placeholder.get()) {
        p->gameObject().setActive(text_.empty());
    }
}

} // namespace engine
