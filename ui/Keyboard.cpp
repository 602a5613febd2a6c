#include "ui/Keyboard.hpp"

#include "engine/Canvas.hpp"
#include "engine/RectTransform.hpp"
#include "engine/World.hpp"
#include "services/OvGlobals.hpp"
#include "ui/Menu2D.hpp"

#include <algorithm>
#include <locale>
#include <stdexcept>

namespace glintway {

namespace {

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

// Removes the last character, a whole UTF-8 sequence, so no half is left.
void popCharacter(std::string& s) {
    while (!s.empty() && isContinuationByte(s.back())) {
        s.pop_back();
    }
    if (!s.empty()) {
        s.pop_back();
    }
}

// Cuts to the first `limit` characters, never inside a UTF-8 sequence.
void cutToCharacters(std::string& s, std::size_t limit) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!isContinuationByte(s[i])) {
            if (chars == limit) {
                s.resize(i);
                return;
            }
            ++chars;
        }
    }
}

// Bytes of the well-formed UTF-8 sequence at `i` (shortest form, no
// surrogates, at most U+10FFFF), or 0 when the bytes there are not one.
std::size_t sequenceAt(const std::string& s, std::size_t i, char32_t& code) {
    const auto lead = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if ((lead & 0xE0u) == 0xC0u) {
        n = 2;
        code = lead & 0x1Fu;
        min = 0x80;
    } else if ((lead & 0xF0u) == 0xE0u) {
        n = 3;
        code = lead & 0x0Fu;
        min = 0x800;
    } else if ((lead & 0xF8u) == 0xF0u) {
        n = 4;
        code = lead & 0x07u;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0u) != 0x80u) {
            return 0;
        }
        code = (code << 6) | (b & 0x3Fu);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return n;
}

// Calls `character(code, at, length)` for each well-formed UTF-8 sequence of
// `s` and `stray(byte)` for each byte that does not start one.
template <class Character, class Stray>
void eachCharacter(const std::string& s, Character&& character, Stray&& stray) {
    for (std::size_t i = 0; i < s.size();) {
        char32_t code = 0;
        const std::size_t n = sequenceAt(s, i, code);
        if (n == 0) {
            stray(s[i++]);
            continue;
        }
        character(code, i, n);
        i += n;
    }
}

void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Unicode letter case without touching the process's locale; where no UTF-8
// locale exists, only ASCII letters change.
const std::ctype<wchar_t>& letterCase() {
    static const std::locale locale = [] {
        try {
            return std::locale("C.UTF-8");
        } catch (const std::runtime_error&) {
            return std::locale::classic();
        }
    }();
    return std::use_facet<std::ctype<wchar_t>>(locale);
}

// The case of every letter changed (ä -> Ä, Ж -> ж); bytes that are not
// UTF-8 pass as they are.
std::string withCase(const std::string& s, bool upper) {
    std::string out;
    out.reserve(s.size());
    eachCharacter(
        s,
        [&](char32_t code, std::size_t at, std::size_t) {
            if (code < 0x80) {
                const char c = s[at];
                out += upper ? (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c)
                             : (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
            } else {
                const auto wide = static_cast<wchar_t>(code);
                appendUtf8(out, static_cast<char32_t>(upper ? letterCase().toupper(wide)
                                                            : letterCase().tolower(wide)));
            }
        },
        [&](char stray) { out += stray; });
    return out;
}

std::string lowered(const std::string& s) {
    return withCase(s, false);
}

std::string uppered(const std::string& s) {
    return withCase(s, true);
}

// What of a symbol may go into a name: well-formed UTF-8 without control
// characters (C0, DEL, C1) or line and paragraph separators. Whatever came
// in (a key, a paste, the physical keyboard), the buffer stays printable
// text whose characters the 15-character cap counts.
std::string printable(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    eachCharacter(
        s,
        [&](char32_t code, std::size_t at, std::size_t n) {
            const bool control =
                code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029;
            if (!control) {
                out.append(s, at, n);
            }
        },
        [](char) {}); // a stray or broken byte: dropped, the rest is read on
    return out;
}

// Height of an element's rectangle in canvas units.
float rectHeight(const engine::GameObject& object) {
    const auto* rect = object.getComponent<engine::RectTransform>();
    float parentHeight = 0.0f;
    if (const engine::GameObject* parent = object.parent()) {
        if (const auto* canvas = parent->getComponent<engine::Canvas>()) {
            parentHeight = canvas->referenceResolution.y;
        } else {
            parentHeight = rectHeight(*parent);
        }
    }
    if (rect == nullptr) {
        return parentHeight;
    }
    return (rect->anchorMax.y - rect->anchorMin.y) * parentHeight + rect->sizeDelta.y;
}

} // namespace

std::string Keyboard::LowerCase(const std::string& text) {
    return lowered(text);
}

std::string Keyboard::UpperCase(const std::string& text) {
    return uppered(text);
}

void Keyboard::onFirstFrame() {
    shiftFlag = true;
    UpdateButtonSymbols();
}

void Keyboard::PrintSymbol(const std::string& s) {
    std::string symbol = lowered(s);
    if (isShiftPressed) {
        symbol = uppered(symbol);
    }
    if (lowered(symbol) == "backspace") {
        popCharacter(keyboardString);
    } else {
        keyboardString += printable(symbol);
    }
    cutToCharacters(keyboardString, kMaxCharacters);
    if (engine::InputField* field = inputField.get()) {
        field->setText(keyboardString);
    }
}

void Keyboard::ShiftPress() {
    isShiftPressed = !isShiftPressed;
    UpdateButtonSymbols();
}

void Keyboard::UpdateButtonSymbols() {
    if (shiftFlag == isShiftPressed) {
        return;
    }
    shiftFlag = isShiftPressed;
    const engine::GameObject* keys = keyboard.get();
    if (keys == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < keys->childCount(); ++i) {
        const engine::GameObject& key = keys->child(i);
        const bool isShiftKey = lowered(key.name()) == "shift";
        for (std::size_t j = 0; j < key.childCount(); ++j) {
            const engine::GameObject& part = key.child(j);
            if (part.name() == "Text") {
                if (auto* label = part.getComponent<engine::Text>()) {
                    label->text = isShiftPressed ? uppered(label->text) : lowered(label->text);
                }
            }
            if (isShiftKey && part.name() == "Picture") {
                if (auto* picture = part.getComponent<engine::Image>()) {
                    picture->color = isShiftPressed ? kPressedColor : kNormalColor;
                }
            }
        }
    }
}

Keyboard& Keyboard::repeatTarget() {
    if (const auto* menu = dynamic_cast<const Menu2D*>(OvGlobals::menu.get())) {
        if (Keyboard* k = menu->keyboard.get()) {
            return *k;
        }
    }
    return *this;
}

void Keyboard::BackspacePressUI(bool state) {
    Keyboard& target = repeatTarget();
    if (state) {
        PrintSymbol("backspace");
        target.startTask(target.BackspacePress(true));
    } else {
        target.stopAllTasks();
    }
}

engine::ResumableTask Keyboard::BackspacePress(bool state) {
    float due = world().time() + 0.5f;
    for (;;) {
        if (!state) {
            co_return;
        }
        if (world().time() > due) {
            PrintSymbol("backspace");
            due = world().time() + 0.06f;
        }
        co_await engine::nextFrame();
    }
}

void Keyboard::CharColorNormal(const engine::Ref<engine::Text>& txt) {
    if (engine::Text* t = txt.get()) {
        t->color = kNormalColor;
    }
}

void Keyboard::CharColorPressed(const engine::Ref<engine::Text>& txt) {
    if (engine::Text* t = txt.get()) {
        t->color = kPressedColor;
    }
}

void Keyboard::ImageColorNormal(const engine::Ref<engine::Image>& txt) {
    if (engine::Image* i = txt.get()) {
        i->color = kNormalColor;
    }
}

void Keyboard::ImageColorPressed(const engine::Ref<engine::Image>& txt) {
    if (engine::Image* i = txt.get()) {
        i->color = kPressedColor;
    }
}

void Keyboard::SetKeybordString(const engine::Ref<engine::Text>& txt) {
    if (const engine::Text* t = txt.get()) {
        keyboardString = t->text;
    }
}

void Keyboard::Show() {
    // An inactive object cannot run a task, and the slide would activate it anyway.
    gameObject().setActive(true);
    startTask(ShowYield());
}

void Keyboard::Hide() {
    startTask(HideYield());
}

engine::ResumableTask Keyboard::ShowYield() {
    return Slide(true);
}

engine::ResumableTask Keyboard::HideYield() {
    return Slide(false);
}

engine::ResumableTask Keyboard::Slide(bool show) {
    // A show soon after a hide (or the other way) must win: the older slide
    // would otherwise finish later and undo it.
    const std::uint64_t mine = ++slides_;
    const float start = world().realtimeSinceStartup();
    if (show) {
        gameObject().setActive(true);
    } else {
        isVisible = false;
    }
    if (engine::GameObject* b = blocker.get()) {
        b->setActive(true);
    }
    const float h = rectHeight(gameObject()) * 0.5f;
    const float from = show ? -h : h;
    const float to = show ? h : -h;
    bool finished = false;
    for (;;) {
        if (slides_ != mine) {
            co_return;
        }
        auto* rect = gameObject().getComponent<engine::RectTransform>();
        if (finished) {
            if (rect != nullptr) {
                rect->anchoredPosition.y = to;
            }
            if (show) {
                if (engine::GameObject* b = blocker.get()) {
                    b->setActive(false);
                }
                isVisible = true;
            } else {
                // Ends this keyboard's tasks, this one included: the last step.
                gameObject().setActive(false);
            }
            co_return;
        }
        const float p = (world().realtimeSinceStartup() - start) * 4.0f;
        if (rect != nullptr) {
            rect->anchoredPosition.y = from + (to - from) * std::clamp(p, 0.0f, 1.0f);
        }
        if (p >= 1.0f) {
            finished = true;
        }
        co_await engine::nextFrame();
    }
}

} // namespace glintway
