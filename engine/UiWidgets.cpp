#include "engine/GameObject.hpp"
#include "engine/InputField.hpp"
#include "engine/RectTransform.hpp"

namespace engine {

glm::vec3 RectTransform::localScale() const { return transform().localScale(); }

void RectTransform::setLocalScale(glm::vec3 scale) { transform().setLocalScale(scale); }

namespace {
// Length of a UTF-8 prefix holding at most `limit` characters.
std::size_t utf8PrefixBytes(const std::string& s, int limit) {
    int chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0u) != 0x80u) {
            if (chars == limit) {
                return i;
            }
            ++chars;
        }
    }
    return s.size();
}
} // namespace

void InputField::setText(std::string value) {
    if (characterLimit > 0) {
        value.resize(utf8PrefixBytes(value, characterLimit));
    }
    text_ = std::move(value);
    if (Text* t = textComponent.get()) {
        t->text = text_;
    }
    if (Text* p = placeholder.get()) {
        p->gameObject().setActive(text_.empty());
    }
}

} // namespace engine
