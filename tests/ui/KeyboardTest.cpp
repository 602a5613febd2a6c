/*
 * Checks the on-screen keyboard: what a symbol does to the typed text, how shift redraws the keys,
 * how a held backspace repeats and how the panel slides. PrintSymbol edits the static
 * keyboardString and shows the result in the input field, so the text outlives the panel and
 * carries over between cases unless a test sets it. The panel is shown through the menu or by Show
 * and put away by Hide, each slide taking 0.25 s of real time. The backspace repeat uses game time
 * instead and depends on the global menu pointing at this fixture's menu.
 */
#include "MenuFixture.hpp"

#include "engine/Image.hpp"
#include "engine/InputField.hpp"

namespace glintway::uitest {
namespace {

// A 600-unit keyboard panel anchored at the bottom of the canvas, three keys
// ("Q", "a", "shift") and a blocker, referenced by the menu.
class KeyboardTest : public MenuTest {
protected:
    KeyboardTest() {
        engine::GameObject& panel = rect("keyboardPanel", {0.0f, -300.0f});
        auto& r = *panel.getComponent<engine::RectTransform>();
        // Heights count from the bottom edge, so the 600-unit panel is just out of sight at -300
        // and fully in view at 300.
        r.setAnchor({0.5f, 0.0f});
        r.sizeDelta = {1080.0f, 600.0f};
        engine::GameObject& keys = rect("keys", {}, &panel);
        // The names mix upper and lower case, so a redraw in either case has to change at least
        // one label.
        for (const char* name : {"Q", "a", "Shift"}) {
            engine::GameObject& key = rect(name, {}, &keys);
            rect("Text", {}, &key).addComponent<engine::Text>().text = name;
        }
        // Has to follow the loop, because it looks up the Shift key made there.
        auto& picture = rect("Picture", {}, keys.findChild("Shift")).addComponent<engine::Image>();
        shiftPicture = &picture;
        blocker = &rect("blocker", {}, &panel);
        field = &rect("field", {0.0f, 400.0f}).addComponent<engine::InputField>();

        keyboard = &panel.addComponent<Keyboard>();
        keyboard->keyboard = &keys;
        keyboard->inputField = field;
        keyboard->blocker = blocker;
        menu->keyboard = keyboard;
        // The panel starts inactive. The typing tests leave it so, which shows that PrintSymbol
        // works without the panel being shown.
        panel.setActive(false);
    }

    // Finds the key by its object name, which keeps its case while the text below it is redrawn.
    std::string label(const char* key) const {
        return keyboard->keyboard->findChild(key)->findChild("Text")->getComponent<engine::Text>()->text;
    }
    float y() const { return pos(keyboard->gameObject()).y; }

    Keyboard* keyboard = nullptr;
    engine::Image* shiftPicture = nullptr;
    engine::GameObject* blocker = nullptr;
    engine::InputField* field = nullptr;
};

TEST_F(KeyboardTest, TypingFollowsShiftTheCapAndBackspaceInAnyCase) {
    struct Case {
        const char* name;
        std::string before;
        // Set before typing and expected unchanged afterwards: shift stays on until it is pressed
        // again, not for one letter.
        bool shift;
        std::vector<std::string> symbols;
        std::string after;
    };
    // Length is counted in characters and capped at 15. At 14, "xy" is cut to "x" rather than
    // refused. Backspace is recognised in any case and takes a whole character: \xc3\xaf is a
    // single two-byte UTF-8 character, and removing one byte would leave a broken half.
    const std::vector<Case> cases{
        {"capital typed lower without shift", "", false, {"Q"}, "q"},
        {"shift types capitals and stays on", "", true, {"a", "b", "Q"}, "ABQ"},
        {"nothing beyond 15", "abcdefghijklmno", false, {"p", "q"}, "abcdefghijklmno"},
        {"a two-character symbol at 14 adds one", "abcdefghijklmn", false, {"xy"}, "abcdefghijklmnx"},
        {"backspace", "abc", false, {"backspace"}, "ab"},
        {"BACKSPACE in capitals", "abc", false, {"BACKSPACE"}, "ab"},
        {"Backspace with shift on", "abc", true, {"Backspace"}, "ab"},
        {"backspace on nothing", "", false, {"backspace", "backspace"}, ""},
        {"a whole character goes", "na\xc3\xaf", false, {"backspace"}, "na"},
        {"digits and signs pass", "", true, {"1", "-"}, "1-"},
        {"letters beyond ASCII lowered",
         "",
         false,
         {"\xc3\x89", "\xd0\x96", "\xce\xa3"},
         "\xc3\xa9\xd0\xb6\xcf\x83"},
        {"and raised by shift", "", true, {"\xc3\xa9", "\xd0\xb6"}, "\xc3\x89\xd0\x96"},
        {"Chinese has no case", "", true, {"\xe9\x97\xaa"}, "\xe9\x97\xaa"},
    };
    for (const Case& c : cases) {
        // The buffer is static and would otherwise still hold the previous case's text.
        Keyboard::keyboardString = c.before;
        keyboard->isShiftPressed = c.shift;
        for (const std::string& s : c.symbols) {
            keyboard->PrintSymbol(s);
        }
        EXPECT_EQ(Keyboard::keyboardString, c.after) << c.name;
        // The field must show the same text as the buffer after the last symbol, even when that
        // symbol added nothing.
        EXPECT_EQ(field->text(), c.after) << c.name;
        EXPECT_EQ(keyboard->isShiftPressed, c.shift) << c.name;
    }
}

TEST_F(KeyboardTest, HostileSymbolsLeaveAPrintableNameWithinTheCap) {
    const std::string emoji = "\xf0\x9f\x98\x80"; // U+1F600, four bytes
    auto repeat = [](const std::string& s, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) {
            out += s;
        }
        return out;
    };
    struct Case {
        const char* name;
        // Some of these cannot be one plain literal: a NUL would end the string without the
        // explicit length, and \x9f followed directly by "ab" would be read as a longer hex
        // escape.
        std::string symbol;
        std::string after;
    };
    // Unprintable parts are dropped and the rest is kept, so the escape byte goes but the "[1m"
    // after it stays. The cap applies to what is kept: 10,000 dropped controls leave room for
    // "late", and 15 four-byte characters fit although they take 60 bytes.
    const std::vector<Case> cases{
        {"C0 controls, escape sequences and DEL go", "a\x01\x1b[1m\x7f\tb\r\nc", "a[1mbc"},
        {"C1 controls and line separators go", "x\xc2\x85\xc2\x9fy\xe2\x80\xa8z", "xyz"},
        {"a NUL in the middle goes", std::string("n\0m", 3), "nm"},
        {"stray, overlong and surrogate bytes go", "\xff\xfe\x80p\xc0\xafq\xed\xa0\x80r\xf4\x90\x80\x80",
         "pqr"},
        {"a sequence cut short goes, the letter after stays", std::string("\xf0\x9f") + "ab", "ab"},
        {"four-byte characters count one each", emoji + emoji + "o", emoji + emoji + "o"},
        {"10,000 four-byte characters stop at 15", repeat(emoji, 10000), repeat(emoji, 15)},
        {"10,000 controls then letters", std::string(10000, '\x07') + "late", "late"},
    };
    for (const Case& c : cases) {
        Keyboard::keyboardString.clear();
        // With shift on, the expected lower-case letters would come out as capitals.
        keyboard->isShiftPressed = false;
        keyboard->PrintSymbol(c.symbol);
        EXPECT_EQ(Keyboard::keyboardString, c.after) << c.name;
        EXPECT_EQ(field->text(), c.after) << c.name;
    }
}

TEST_F(KeyboardTest, ShiftRedrawsTheLabelsAndThePicture) {
    // The labels get their first redraw in a frame of the active panel, so it must be shown before
    // the step.
    keyboard->gameObject().setActive(true);
    step(); // first frame: lower case, picture normal
    EXPECT_EQ(label("Q"), "q");
    EXPECT_EQ(label("Shift"), "shift");
    EXPECT_EQ(shiftPicture->color, Keyboard::kNormalColor);

    keyboard->ShiftPress();
    EXPECT_EQ(label("Q"), "Q");
    EXPECT_EQ(label("a"), "A");
    EXPECT_EQ(shiftPicture->color, Keyboard::kPressedColor);

    keyboard->ShiftPress();
    EXPECT_EQ(label("a"), "a");
    EXPECT_EQ(label("Shift"), "shift");
    // The same colour as kNormalColor, checked here by its actual bytes.
    EXPECT_EQ(shiftPicture->color, (engine::Color::fromBytes(128, 128, 128, 255)));

    // Redrawn only when the state changed.
    keyboard->keyboard->findChild("Q")->findChild("Text")->getComponent<engine::Text>()->text = "W";
    // The label was changed by hand to "W". Shift has not changed since the last redraw, so this
    // call leaves it; a real redraw would have put "q" back.
    keyboard->UpdateButtonSymbols();
    EXPECT_EQ(label("Q"), "W");
}

TEST_F(KeyboardTest, BackspaceRepeatsOnGameTimeWhileHeld) {
    // 1/64 has an exact binary form, so 32 frames add up to precisely 0.5 s and the limits below
    // can be tested to the frame.
    platform().setFrameSeconds(1.0 / 64.0); // exact clock values
    keyboard->gameObject().setActive(true);
    ASSERT_EQ(OvGlobals::menu.get(), menu); // the repeat runs on the menu's keyboard
    step();
    Keyboard::keyboardString = "abcdefghij";
    // The press itself deletes one character at once, before any frame runs.
    keyboard->BackspacePressUI(true);
    EXPECT_EQ(Keyboard::keyboardString.size(), 9u);
    step(32); // exactly half a second: not past it
    EXPECT_EQ(Keyboard::keyboardString.size(), 9u);
    // The 33rd frame goes past half a second and brings the first repeat.
    step(1);
    EXPECT_EQ(Keyboard::keyboardString.size(), 8u);
    step(3); // 0.047 s: not yet
    EXPECT_EQ(Keyboard::keyboardString.size(), 8u);
    step(1); // 0.0625 s
    EXPECT_EQ(Keyboard::keyboardString.size(), 7u);
    // Another four frames, another character: the repeat keeps its pace after the first one.
    step(4);
    EXPECT_EQ(Keyboard::keyboardString.size(), 6u);
    keyboard->BackspacePressUI(false);
    // After the release nothing more is deleted, however long the wait.
    step(60);
    EXPECT_EQ(Keyboard::keyboardString, "abcdef");

    // Game time: with the game frozen the hold never repeats.
    world().setTimeScale(0.0f);
    // The deletion made by the press still happens with the clock frozen, taking "abcdef" to
    // "abcde"; it is the repeats that wait for game time.
    keyboard->BackspacePressUI(true);
    step(120);
    EXPECT_EQ(Keyboard::keyboardString, "abcde");
    keyboard->BackspacePressUI(false);
}

// Shown again while it slides away (or hidden while it slides in): the last
// request wins, the older slide does not undo it when it would have ended.
TEST_F(KeyboardTest, TheLastSlideRequestedWins) {
    step();
    menu->ShowKeyboard();
    step(20);
    ASSERT_TRUE(keyboard->isVisible);
    keyboard->Hide();
    // Six frames are less than half of the slide, so the next request meets a panel still on its
    // way down.
    step(6);
    menu->ShowKeyboard();
    // Long enough for both slides to have ended. If the older one still ran its ending, the panel
    // would now be inactive.
    step(30);
    EXPECT_TRUE(keyboard->gameObject().activeSelf());
    EXPECT_TRUE(keyboard->isVisible);
    EXPECT_EQ(y(), 300.0f);

    // The reverse case: the panel is sent up again and then hidden before it arrives, so the
    // ending of the show must not mark it visible.
    menu->ShowKeyboard();
    step(6);
    keyboard->Hide();
    step(30);
    EXPECT_FALSE(keyboard->gameObject().activeSelf());
    EXPECT_FALSE(keyboard->isVisible);
}

TEST_F(KeyboardTest, ThePanelSlidesUpFromBelowTheEdgeAndDownAgain) {
    step();
    menu->ShowKeyboard();
    EXPECT_TRUE(keyboard->gameObject().activeSelf());
    EXPECT_TRUE(blocker->activeSelf());
    // The panel is placed at its starting point by the call itself, before any frame.
    EXPECT_EQ(y(), -300.0f);
    step(8);
    // Eight of fifteen frames cover 320 of the 600 units, which puts the panel at about 20.
    EXPECT_NEAR(y(), -300.0f + 600.0f * 8.0f / 15.0f, 0.05f);
    EXPECT_FALSE(keyboard->isVisible);
    step(9); // 0.25 s and the finishing frame
    EXPECT_EQ(y(), 300.0f);
    // The blocker is active while the panel moves and goes off once it is up. After hiding it
    // stays on, as checked further down.
    EXPECT_FALSE(blocker->activeSelf());
    EXPECT_TRUE(keyboard->isVisible);

    // Shown again while visible: down by its height, then up again.
    menu->ShowKeyboard();
    // Not a slide down: the panel jumps below the edge at once and then rises as before.
    EXPECT_EQ(y(), -300.0f);
    step(17);
    EXPECT_EQ(y(), 300.0f);

    keyboard->Hide();
    // isVisible drops as soon as hiding begins, but when showing it rises only at the end, so it
    // is false during either slide.
    EXPECT_FALSE(keyboard->isVisible);
    EXPECT_TRUE(blocker->activeSelf());
    step(8);
    EXPECT_NEAR(y(), 300.0f - 600.0f * 8.0f / 15.0f, 0.05f);
    step(9);
    EXPECT_EQ(y(), -300.0f);
    EXPECT_FALSE(keyboard->gameObject().activeSelf());
    EXPECT_TRUE(blocker->activeSelf());

    // The typed text outlives the panel.
    Keyboard::keyboardString = "kept";
    // Called directly here, without the menu.
    keyboard->Show();
    step(20);
    EXPECT_TRUE(keyboard->isVisible);
    EXPECT_EQ(Keyboard::keyboardString, "kept");
}

TEST_F(KeyboardTest, TheBufferCanBeTakenFromALabel) {
    auto& source = rect("source", {}).addComponent<engine::Text>();
    source.text = "Ada";
    keyboard->SetKeybordString(&source);
    EXPECT_EQ(Keyboard::keyboardString, "Ada");
    EXPECT_EQ(field->text(), ""); // the field is not redrawn
    // The colour calls act on whichever label they are given, here one that is not a key.
    keyboard->CharColorPressed(&source);
    EXPECT_EQ(source.color, Keyboard::kPressedColor);
    keyboard->CharColorNormal(&source);
    EXPECT_EQ(source.color, Keyboard::kNormalColor);
}

// The name keyboard slides on real time: the game's clock may stand.
TEST_F(KeyboardTest, ThePanelSlidesOnRealTimeWhileTheGameClockStands) {
    step();
    world().setTimeScale(0.0f);
    const double gameTime = world().timeAsDouble();
    menu->ShowKeyboard();
    step(8);
    EXPECT_NEAR(y(), -300.0f + 600.0f * 8.0f / 15.0f, 0.05f);
    // As at normal speed, the fifteen frames of the slide and the finishing one fit in these 17.
    step(9);
    EXPECT_EQ(y(), 300.0f);
    EXPECT_TRUE(keyboard->isVisible);
    keyboard->Hide();
    step(17);
    EXPECT_EQ(y(), -300.0f);
    // Exact equality: the panel went up and down without any game time passing.
    EXPECT_EQ(world().timeAsDouble(), gameTime);
}

} // namespace
} // namespace glintway::uitest
