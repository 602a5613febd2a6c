/*
 * Edits a shared name buffer from on-screen keys and slides the key panel in and out. PrintSymbol
 * applies the shift case, filters the symbol, caps the buffer and copies it to the input field;
 * the held backspace goes through the same method from a repeating task. Shift changes redraw the
 * labels through UpdateButtonSymbols, which compares the current state with the last one drawn.
 * Show and Hide both run Slide, where a running number lets the newest slide take over from an
 * older one.
 */
#include "ui/Keyboard.hpp"

#include "engine/Canvas.hpp"
#include "engine/RectTransform.hpp"
#include "engine/Utf8.hpp"
#include "engine/World.hpp"
#include "services/OvGlobals.hpp"
#include "ui/Menu2D.hpp"

#include <algorithm>
#include <locale>
#include <stdexcept>

namespace glintway {

namespace {

// Unicode letter case without touching the process's locale; where no UTF-8
// locale exists, only ASCII letters change.
const std::ctype<wchar_t>& letterCase() {
    static const std::locale locale = [] {
        try {
            // The constructor throws runtime_error for a locale name the system does not have. The
            // result is kept in a static, so the attempt is made once.
            return std::locale("C.UTF-8");
        } catch (const std::runtime_error&) {
            return std::locale::classic();
        }
    }();
    return std::use_facet<std::ctype<wchar_t>>(locale);
}

// The case of every letter changed (ä -> Ä, Ж -> ж).
std::string withCase(const std::string& s, bool upper) {
    std::u32string codes = engine::Utf8::decode(s);
    for (char32_t& code : codes) {
        if (code < 0x80) {
            if (upper && code >= U'a' && code <= U'z') {
                code = code - U'a' + U'A';
            } else if (!upper && code >= U'A' && code <= U'Z') {
                code = code - U'A' + U'a';
            }
        } else {
            const auto wide = static_cast<wchar_t>(code);
            // One code is replaced by one code in place, so changing case never alters the number
            // of characters.
            code = static_cast<char32_t>(upper ? letterCase().toupper(wide) : letterCase().tolower(wide));
        }
    }
    return engine::Utf8::encode(codes);
}

std::string lowered(const std::string& s) {
    return withCase(s, false);
}

std::string uppered(const std::string& s) {
    return withCase(s, true);
}

// What of a symbol may go into a name: characters without control
// characters (C0, DEL, C1), line and paragraph separators, or the
// replacement character that stands for bytes that were no UTF-8. Whatever
// came in (a key, a paste, the physical keyboard), the buffer stays
// printable text whose characters the 15-character cap counts.
std::string printable(const std::string& s) {
    std::u32string codes = engine::Utf8::decode(s);
    std::erase_if(codes, [](char32_t code) {
        return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029 ||
               code == engine::Utf8::kReplacement;
    });
    return engine::Utf8::encode(codes);
}

// Height of an element's rectangle in canvas units.
float rectHeight(const engine::GameObject& object) {
    // Works up the parents until one carries a canvas, whose reference height ends the recursion;
    // a chain without a canvas counts from 0. The anchors span a share of the parent's height and
    // sizeDelta adds to it: anchors 0 and 0.5 under a canvas 1080 high, with sizeDelta 20, give
    // 560. An object without a rectangle passes its parent's height through.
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
    // Set to differ from the default isShiftPressed, so the call below does not return early and
    // the labels are drawn in lower case once.
    shiftFlag = true;
    UpdateButtonSymbols();
}

void Keyboard::PrintSymbol(const std::string& s) {
    std::string symbol = lowered(s);
    if (isShiftPressed) {
        symbol = uppered(symbol);
    }
    // Compared in lower case because shift may just have turned the word into "BACKSPACE".
    if (lowered(symbol) == "backspace") {
        keyboardString = engine::Utf8::withoutLast(keyboardString);
    } else {
        keyboardString += printable(symbol);
    }
    // Cut after filtering, so dropped control characters use up no room. With 14 characters in the
    // buffer, a pasted "abc" adds just the "a".
    keyboardString = engine::Utf8::prefix(keyboardString, kMaxCharacters);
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
                    // The label's own text is the source for the next change, so no separate list
                    // of key captions is kept.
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
    // The global reference is to a plain component, so the cast also covers the case where it
    // holds something other than a Menu2D or nothing at all.
    if (const auto* menu = dynamic_cast<const Menu2D*>(OvGlobals::menu.get())) {
        if (Keyboard* k = menu->keyboard.get()) {
            return *k;
        }
    }
    return *this;
}

void Keyboard::BackspacePressUI(bool state) {
    // Press and release find the target the same way, so the release reaches the keyboard on which
    // the repeat was started. The buffer is shared, so it does not matter which keyboard deletes.
    Keyboard& target = repeatTarget();
    if (state) {
        // The first deletion happens at once; the task adds further ones after its initial delay.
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
            // Counted from the current frame, not from the previous due time: after a long frame
            // one character goes, with no burst to catch up.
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
        // Cleared as a hide begins but set when a show has ended, so true means the panel is fully
        // up.
        isVisible = false;
    }
    // Raised for both directions. A finished hide leaves it active, and the next completed show
    // takes it down.
    if (engine::GameObject* b = blocker.get()) {
        b->setActive(true);
    }
    // For a panel 400 high, h is 200 and a show travels from -200 to 200, its full height. After
    // 0.1 s, p is 0.4 and y is -40.
    const float h = rectHeight(gameObject()) * 0.5f;
    const float from = show ? -h : h;
    const float to = show ? h : -h;
    bool finished = false;
    for (;;) {
        // Checked on every resume before anything is touched, so an overtaken slide neither moves
        // the panel nor deactivates it.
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
        // The end position is already drawn in this frame; uncovering the keys or deactivating the
        // panel waits for the next one.
        if (p >= 1.0f) {
            finished = true;
        }
        co_await engine::nextFrame();
    }
}

} // namespace glintway
