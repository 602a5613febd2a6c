/*
 * Switches the menu's screens, gates clicks during a switch, and serves the rate prompt, score
 * upload and sharing. Scene controls call in; opening a screen goes through ShowScreen and then
 * records a menuState, while HideScreen fades the screen out and returns the state to MainMenu.
 * Both restart a real-time timer that onFrame watches, and a click counts as allowed when that
 * delay has passed and the state is MainMenu. Other code reaches the controller through the static
 * Instance or through OvGlobals. Animations run as tasks over several frames, so a screen stays
 * active until its fade has ended.
 */
#include "ui/Menu2D.hpp"

#include "engine/Color.hpp"
#include "engine/Text.hpp"
#include "engine/World.hpp"
#include "localisation/GTXTManager.hpp"
#include "localisation/GTXTStorageLoc.hpp"
#include "services/GameSettings.hpp"
#include "services/OvGlobals.hpp"
#include "services/Sys.hpp"
#include "ui/Button2D.hpp"
#include "utils/Saturating.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <initializer_list>

namespace glintway {

namespace {

constexpr engine::Color kGoodColor{0.4f, 0.95f, 0.36f, 0.6f};
constexpr engine::Color kBadColor{1.0f, 0.39f, 0.0f, 0.7f};
// Used for message types that have no colour of their own.
constexpr engine::Color kPlainColor{1.0f, 1.0f, 1.0f, 0.8f};

// Returns the base type because OvGlobals holds the controller as a plain Component.
engine::Component* findMenuOn(engine::GameObject& object) {
    return object.getComponent<Menu2D>();
}

// OvGlobals finds the controller through this hook (it cannot see the menus).
[[maybe_unused]] const bool kMenuLookupInstalled = [] {
    OvGlobals::menuLookup = &findMenuOn;
    return true;
}();

// A table that failed to load leaves no storage: the ids stand in for the texts.
std::string localised(const std::string& id, std::initializer_list<std::string> args) {
    if (const GTXTStorageLoc* loc = GTXTStorageLoc::Instance) {
        return loc->Get(id, args);
    }
    return id;
}

// The child at `index`, or none.
engine::GameObject* childAt(const engine::GameObject* parent, std::size_t index) {
    // A missing parent and an index past the end both give null, so lookups can be chained and
    // tested once at the end.
    return parent != nullptr && index < parent->childCount() ? &parent->child(index) : nullptr;
}

// Each direct child slides with its screen: a UiElement, failing that a Button2D.
template <class Action>
void forEachSlidingChild(const engine::GameObject& screen, Action&& action) {
    for (std::size_t i = 0; i < screen.childCount(); ++i) {
        const engine::GameObject& child = screen.child(i);
        // When a child has both components, the UiElement alone is moved. A child with neither
        // stays still, and grandchildren are not searched.
        if (auto* element = child.getComponent<UiElement>()) {
            action(*element);
        } else if (auto* button = child.getComponent<Button2D>()) {
            action(*button);
        }
    }
}

} // namespace

// --- Engine callbacks ------------------------------------------------------

void Menu2D::onCreate() {
    // The scene may create OvGlobals first; bind the controller either way,
    // and first: a table that cannot be read must not leave the menu unbound.
    if (OvGlobals::menuLookup == nullptr) {
        OvGlobals::menuLookup = &findMenuOn;
    }
    // A menu on an object without OvGlobals is not bound there; it is then reachable through
    // Instance alone.
    if (gameObject().getComponent<OvGlobals>() != nullptr) {
        OvGlobals::menu = engine::Ref<engine::Component>(this);
    }
    // Before any label's first frame, so they find the table loaded. A
    // damaged table is not tried again; the labels then show their ids.
    try {
        GTXTManager::GetInstance().Init();
    } catch (const std::exception& e) {
        world().log().logError(
            fmt::format("Texts: the table \"loc/loc_{}\" cannot be read ({}); labels show their ids",
                        GTXTStorageLoc::LanguageName(GTXTStorageLoc::GetLanguage()), e.what()));
    }
}

void Menu2D::onFirstFrame() {
    // Set on the first frame, not at creation, so until then CanClick finds no controller and
    // answers true.
    Instance = this;
}

void Menu2D::onFrame() {
    // Real time keeps the gate independent of game time. A switch at 10.0 s opens it on the first
    // frame later than 10.3 s, and another switch in between starts the wait again. The timer
    // begins at 0, so the gate also starts shut.
    if (world().realtimeSinceStartup() > clickableTimer + kClickDelay) {
        clickable = true;
    }
}

void Menu2D::onDestroy() {
    Instance.reset();
}

// --- Screens -----------------------------------------------------------------

void Menu2D::SetMenuState(std::int32_t state) {
    // Records the number unchecked; no screen is shown or hidden and the click timer is left
    // alone.
    menuState = state;
}

bool Menu2D::isMenuScreen(const UiElement* scr) const {
    // The settings panel may be absent from a scene. The null test keeps a null screen from
    // matching an unassigned m_Settings.
    return scr == m_Score.get() || scr == m_MoreGame.get() || scr == m_Quit.get() ||
           scr == m_RateGame.get() || (scr != nullptr && scr == m_Settings.get());
}

void Menu2D::ShowScreen(const engine::Ref<UiElement>& scrRef) {
    UiElement* scr = scrRef.get();
    if (scr == nullptr) {
        return;
    }
    // Cancels a fade or a deactivation left from an earlier hide.
    scr->stopAllTasks();
    // Activated before the fade and the slides start, since they run on this object and its
    // children. menuState is left to the caller.
    scr->gameObject().setActive(true);
    clickableTimer = world().realtimeSinceStartup();
    clickable = false;
    if (scr == m_Score.get()) {
        // Refreshes the shared best score from the preferences; the share text later uses this
        // same value.
        OvGlobals::bestScore = world().preferences().getInt("Gold", 0);
        // Only ever switched on here: one send per new best score.
        if (OvGlobals::lastSendedScore < OvGlobals::bestScore) {
            // With 500 last sent, a best of 500 leaves the button as it is and 501 enables it.
            if (engine::Button* send = btnSend.get()) {
                send->interactable = true;
            }
        }
    }
    scr->startTask(scr->CanvasGroupAlpha(1.0f, kFadeSeconds));
    forEachSlidingChild(scr->gameObject(), [](auto& slider) { slider.Show(); });
}

void Menu2D::HideScreen(const engine::Ref<UiElement>& scrRef) {
    UiElement* scr = scrRef.get();
    if (scr != nullptr) {
        scr->stopAllTasks();
        // Fade and deactivation are both tasks of the screen itself, so one stopAllTasks in
        // ShowScreen cancels them when it is reopened midway.
        scr->startTask(scr->CanvasGroupAlpha(0.0f, kFadeSeconds));
        clickableTimer = world().realtimeSinceStartup();
        clickable = false;
        forEachSlidingChild(scr->gameObject(), [](auto& slider) { slider.Hide(); });
        // The same 0.25 s as the fade, so the screen is not switched off while still visible. The
        // click gate lasts 0.3 s and so outlasts both.
        scr->startTask(scr->DisableDelay(kFadeSeconds));
    }
    // The state changes at once, without waiting for the fade; the shut gate is what holds clicks
    // back meanwhile. Screens outside the known set leave the state untouched.
    if (isMenuScreen(scr)) {
        menuState = static_cast<std::int32_t>(MenuType::MainMenu);
    }
}

void Menu2D::ShowScore() {
    ShowScreen(m_Score);
    menuState = static_cast<std::int32_t>(MenuType::ScoreMenu);
    GetScoresDataUI("alltime");
}

void Menu2D::HideScore() {
    HideScreen(m_Score);
}

void Menu2D::ShowQuitConfirm() {
    ShowScreen(m_Quit);
    menuState = static_cast<std::int32_t>(MenuType::ExitMenu);
}

void Menu2D::Quit() {
    world().application().quit();
}

void Menu2D::ShowRateMenu() {
    ShowScreen(m_RateGame);
    menuState = static_cast<std::int32_t>(MenuType::RateMenu);
}

void Menu2D::ShowSettings() {
    // Leaves before the state changes: recording SettingsMenu with no panel to close would keep
    // canClick false.
    if (!m_Settings) {
        return;
    }
    ShowScreen(m_Settings);
    menuState = static_cast<std::int32_t>(MenuType::SettingsMenu);
}

void Menu2D::HideSettings() {
    HideScreen(m_Settings);
}

void Menu2D::ShowElements(bool state) {
    if (state) {
        HideScreen(m_RateGame);
    }
}

// --- Rate prompt ---------------------------------------------------------------

void Menu2D::RateThis_Later() {
    // Updated in memory and in the preferences together, so both hold the same count: 6 becomes 10
    // in each.
    OvGlobals::rateCounter = Saturating::add(OvGlobals::rateCounter, 4);
    world().preferences().setInt("RateCounter", OvGlobals::rateCounter);
}

void Menu2D::RateThis_Never() {
    world().preferences().setInt("RateCounter", -1);
    OvGlobals::rateCounter = -1;
}

void Menu2D::RateThis_Rate() {
    // Choosing to rate stores the same -1 as refusing does, before the rating call is made.
    RateThis_Never();
    Sys::RateGame();
}

// --- Click gate ----------------------------------------------------------------

bool Menu2D::canClick() const {
    // Both parts are needed: with the score screen open the state is 3, so this stays false even
    // after the delay has run out.
    return menuState == static_cast<std::int32_t>(MenuType::MainMenu) && clickable;
}

bool Menu2D::CanClick() {
    const Menu2D* menu = Instance.get();
    return menu == nullptr || menu->canClick();
}

// --- Leaderboard -----------------------------------------------------------------

void Menu2D::LeaderboardInfo(const std::string& str, std::int32_t type) {
    const engine::GameObject* anchor = leaderboard.get();
    // The status line is found by position, as the second child of the anchor's parent, so
    // reordering those children in the scene redirects the text.
    engine::GameObject* line = childAt(anchor != nullptr ? anchor->parent() : nullptr, 1);
    if (line == nullptr) {
        return;
    }
    if (auto* text = line->getComponent<engine::Text>()) {
        // Here type 1 means bad and every other value good. UploadConfirmMessage numbers its types
        // differently: there 1 is good and 2 is bad.
        text->color = type == 1 ? kBadColor : kGoodColor;
        text->text = str;
    }
}

void Menu2D::GetScoresDataUI(const std::string& period) {
    (void)period;
}

void Menu2D::ShowArchieve() {}

void Menu2D::ClearLeaderboard() {}

void Menu2D::GetArchievements() {}

// The panel is passed by value because the task outlives the call; a reference to the caller's Ref
// could dangle after the first wait.
engine::ResumableTask Menu2D::ScaleUIPanel(engine::Ref<engine::GameObject> panel, bool isShow, float time) {
    const float start = world().realtimeSinceStartup();
    const float from = isShow ? 0.0f : 1.0f;
    const float to = isShow ? 1.0f : 0.0f;
    if (isShow && panel) {
        panel->setActive(true);
    }
    float size = 0.0f;
    bool finished = false;
    for (;;) {
        // Checked on every pass, since the panel can be destroyed while the task waits for the
        // next frame.
        if (!panel) {
            co_return;
        }
        if (finished) {
            // Depth 0, as the panel has always been drawn.
            panel->transform().setLocalScale({size, size, 0.0f});
            if (!isShow) {
                panel->setActive(false);
                if (UploadWindow* window = uploadWindow.get()) {
                    window->gameObject().setActive(false);
                }
            }
            co_return;
        }
        // A zero-length scale is complete at once (instead of 0 / 0).
        const float p = time > 0.0f ? (world().realtimeSinceStartup() - start) / time : 1.0f;
        // Does not return yet: the end size is applied below and stays for one frame, and the next
        // pass does the clean-up.
        if (p >= 1.0f) {
            finished = true;
        }
        // Over 0.12 s, after 0.03 s p is 0.25, giving 0.25 when showing and 0.75 when hiding. A
        // late frame at 0.15 s gives p = 1.25, which the clamp holds at 1 so the panel cannot
        // overshoot.
        size = from + (to - from) * std::clamp(p, 0.0f, 1.0f);
        panel->transform().setLocalScale({size, size, 0.0f});
        co_await engine::nextFrame();
    }
}

// --- Keyboard and score upload -------------------------------------------------------

void Menu2D::ShowKeyboard() {
    if (Keyboard* k = keyboard.get()) {
        // The object comes first, because the slide is a task of the keyboard itself.
        k->gameObject().setActive(true);
        k->startTask(k->ShowYield());
    }
}

void Menu2D::UploadConfirmShow() {
    UploadWindow* window = uploadWindow.get();
    if (window == nullptr) {
        return;
    }
    // The window must be active for its child panel to be seen; the panel then activates itself
    // inside ScaleUIPanel. The task belongs to the menu, not to the window.
    window->gameObject().setActive(true);
    if (engine::GameObject* panel = childAt(&window->gameObject(), 0)) {
        startTask(ScaleUIPanel(panel, true, kUploadPanelSeconds));
    }
}

void Menu2D::UploadConfirmMessage(const std::string& str, std::int32_t type) {
    const UploadWindow* window = uploadWindow.get();
    engine::GameObject* panel = childAt(window != nullptr ? &window->gameObject() : nullptr, 0);
    if (panel == nullptr) {
        return;
    }
    // Children are taken by order: 0 is the message, 1 and 2 are two groups of which one is shown
    // at a time. Any of them may be missing.
    engine::GameObject* message = childAt(panel, 0);
    engine::GameObject* first = childAt(panel, 1);
    engine::GameObject* second = childAt(panel, 2);
    const auto showGroups = [&](bool showFirst) {
        if (first != nullptr) {
            first->setActive(showFirst);
        }
        if (second != nullptr) {
            second->setActive(!showFirst);
        }
    };
    engine::Color color = kPlainColor;
    switch (type) {
    case 0:
        color = kGoodColor;
        showGroups(true);
        break;
    case 1:
        color = kGoodColor;
        showGroups(false);
        break;
    case 2:
        color = kBadColor;
        showGroups(false);
        break;
    // An unknown type still sets the text, in the plain colour, and leaves the groups as they
    // were.
    default:
        break;
    }
    if (auto* text = message != nullptr ? message->getComponent<engine::Text>() : nullptr) {
        text->color = color;
        text->text = str;
    }
}

void Menu2D::UploadConfirmHide() {}

void Menu2D::SendScore() {
    Sys::SaveSendScore();
    // Stays off until ShowScreen opens the score screen and finds a best score above the last one
    // sent.
    if (engine::Button* send = btnSend.get()) {
        send->interactable = false;
    }
}

void Menu2D::KeyboardEnter() {}

void Menu2D::PostScoresDataUI() {}

void Menu2D::ShowPostError() {}

// --- Sharing -------------------------------------------------------------------------

std::string Menu2D::GetDesc(const std::string& title) const {
    // Uses the best score already in memory without reading the preferences. The argument order,
    // score then title, has to match the placeholders in the text table.
    const std::string score = Sys::NormalizeTextScore(std::to_string(OvGlobals::bestScore));
    return localised("share_desc", {score, title});
}

void Menu2D::ShareFacebook() {
    const std::string title = localised("title", {});
    const std::string description = GetDesc(title);
    Sys::ShareFacebook(OvGlobals::fbID, OvGlobals::APPLE_URL, title, "Apple Store", description);
}

void Menu2D::ShareTwitter() {
    const GameSettings& settings = GameSettings::current();
    const std::string text = GetDesc(localised("title", {}));
    // Each value is escaped on its own and the separators are not: an "&" inside the text would
    // otherwise end the parameter early. The configured base address is used as it is and must not
    // carry a query already, since "?text=" is appended to it.
    const std::string address = settings.twitterTweetIntent + "?text=" + Sys::EscapeURL(text) +
                                "&url=" + Sys::EscapeURL(OvGlobals::APPLE_URL) +
                                "&related=" + Sys::EscapeURL(settings.twitterAccount) +
                                "&lang=" + Sys::EscapeURL("en");
    world().application().openUrl(address);
}

void Menu2D::ShareVk() {
    const std::string title = localised("title", {});
    const std::string description = GetDesc(title);
    Sys::ShareVk(OvGlobals::APPLE_URL, title, description);
}

void Menu2D::ShareToWeChat() {}

// --- Store links ---------------------------------------------------------------------

void Menu2D::ShowMoreGame() {
    Sys::MoreGame();
}

} // namespace glintway
