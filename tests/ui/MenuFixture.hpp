/*
 * Builds a menu controller wired to four hidden screens and a send button, ready before a test
 * body starts, and gives helpers to read a screen's alpha and to step frames until a condition
 * holds. The objects belong to the world; the members are borrowed pointers, which dangle once a
 * test destroys the object behind them.
 */
#pragma once

#include "UiTestSupport.hpp"

#include "engine/Button.hpp"
#include "engine/Text.hpp"
#include "ui/UploadWindow.hpp"

#include <functional>

namespace glintway::uitest {

// The menu object (OvGlobals, then Menu2D) with its four screens, each a
// faded group that starts hidden, and the send button.
class MenuTest : public UiTest {
protected:
    MenuTest() { build(); }

    void build() {
        menuObject = &world().createObject("Menu");
        menuObject->addComponent<OvGlobals>();
        menu = &menuObject->addComponent<Menu2D>();
        score = &screen("score");
        quit = &screen("quit");
        more = &screen("more");
        rate = &screen("rate");
        menu->m_Score = score;
        menu->m_Quit = quit;
        menu->m_MoreGame = more;
        menu->m_RateGame = rate;
        send = &rect("send", {0.0f, -300.0f}).addComponent<engine::Button>();
        send->interactable = false;
        menu->btnSend = send;
    }

    UiElement& screen(const std::string& name) {
        engine::GameObject& o = rect(name, {0.0f, 0.0f});
        o.addComponent<engine::CanvasGroup>();
        o.setActive(false);
        return o.addComponent<UiElement>();
    }

    // Dereferences the group unchecked, so e must have a CanvasGroup, as those made by screen()
    // do.
    static float alpha(const UiElement& e) {
        return e.gameObject().getComponent<engine::CanvasGroup>()->alpha;
    }

    // Frames stepped until `done` holds (at most `max`).
    int framesUntil(const std::function<bool()>& done, int max = 600) {
        for (int i = 0; i < max; ++i) {
            if (done()) {
                return i;
            }
            step();
        }
        // The last step may have met the condition, so it is tried once more; -1 means no check
        // succeeded.
        return done() ? max : -1;
    }

    engine::GameObject* menuObject = nullptr;
    Menu2D* menu = nullptr;
    UiElement* score = nullptr;
    UiElement* quit = nullptr;
    UiElement* more = nullptr;
    UiElement* rate = nullptr;
    engine::Button* send = nullptr;
};

} // namespace glintway::uitest
