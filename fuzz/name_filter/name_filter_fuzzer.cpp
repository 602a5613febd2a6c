// The typed-name filter: Keyboard::PrintSymbol, which every key of the name
// keyboard and every key typed on a physical keyboard goes through.
//
// The input is a sequence of steps: a symbol (any bytes, of a length the
// input gives), "backspace", or a press of Shift. Checks besides the
// sanitizers: after every step the name is well-formed UTF-8 of at most
// Keyboard::kMaxCharacters characters with no control character (C0, DEL,
// C1, U+2028, U+2029), and the keyboard's field shows it; nothing escapes.

#include "engine/InputField.hpp"
#include "engine/World.hpp"
#include "fuzz/common/FuzzScratch.hpp"
#include "platform/headless/HeadlessPlatform.hpp"
#include "ui/Keyboard.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using glintway::Keyboard;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "name_filter invariant broken: %s\n", what);
        std::abort();
    }
}

// Characters of `s` if it is well-formed UTF-8 without control characters,
// else -1. Written from the standard, not from the code under test.
long printableCharacters(const std::string& s) {
    long count = 0;
    for (std::size_t i = 0; i < s.size(); ++count) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = 0;
        std::size_t n = 0;
        if (b < 0x80) {
            cp = b;
            n = 1;
        } else if (b >= 0xc2 && b <= 0xdf) {
            cp = b & 0x1fu;
            n = 2;
        } else if (b >= 0xe0 && b <= 0xef) {
            cp = b & 0x0fu;
            n = 3;
        } else if (b >= 0xf0 && b <= 0xf4) {
            cp = b & 0x07u;
            n = 4;
        } else {
            return -1;
        }
        if (i + n > s.size()) {
            return -1;
        }
        for (std::size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xc0u) != 0x80u) {
                return -1;
            }
            cp = (cp << 6) | (c & 0x3fu);
        }
        const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
        if (overlong || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
            return -1;
        }
        if (cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp <= 0x9f) || cp == 0x2028 || cp == 0x2029) {
            return -1;
        }
        i += n;
    }
    return count;
}

struct Harness {
    engine::HeadlessPlatform platform{1.0 / 60.0};
    engine::World world{platform, glintway::fuzz::FuzzScratch::worldOptions()};
    Keyboard* keyboard = nullptr;
    engine::InputField* field = nullptr;

    Harness() {
        engine::GameObject& object = world.createObject("Keyboard");
        keyboard = &object.addComponent<Keyboard>();
        engine::GameObject& input = world.createObject("Field");
        field = &input.addComponent<engine::InputField>();
        keyboard->inputField = *field;
        world.tick();
    }
};

Harness& harness() {
    static Harness h;
    return h;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Harness& h = harness();
    FuzzedDataProvider in(data, size);
    Keyboard::keyboardString = in.ConsumeBool() ? std::string() : std::string("Ann");
    h.field->setText(Keyboard::keyboardString);
    h.keyboard->isShiftPressed = false;
    for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
        switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:
            h.keyboard->PrintSymbol("backspace");
            break;
        case 1:
            h.keyboard->ShiftPress();
            break;
        default:
            h.keyboard->PrintSymbol(in.ConsumeRandomLengthString(64));
            break;
        }
        const long characters = printableCharacters(Keyboard::keyboardString);
        check(characters >= 0, "the name is not printable well-formed UTF-8");
        check(characters <= static_cast<long>(Keyboard::kMaxCharacters), "the name is longer than the cap");
        check(h.field->text() == Keyboard::keyboardString, "the field does not show the name");
    }
    return 0;
}
