#pragma once

#include "engine/Button.hpp"
#include "engine/Component.hpp"
#include "engine/GameObject.hpp"
#include "engine/Ref.hpp"
#include "engine/ResumableTask.hpp"
#include "ui/Keyboard.hpp"
#include "ui/UiElement.hpp"
#include "ui/UploadWindow.hpp"

#include <cstdint>
#include <string>

namespace glintway {

// The menu controller, on the object that also carries OvGlobals. It
// switches the menu's screens with a fade and a slide of their children,
// records which screen is open, keeps a click gate shut for 0.3 s after every
// switch, answers the rate prompt, and offers the keyboard, upload, share and
// store-link operations to the scene's controls.
class Menu2D : public engine::Component {
public:
    enum class MenuType : std::int32_t {
        MainMenu = 0,
        ExitMenu = 1,
        MoreGameMenu = 2,
        ScoreMenu = 3,
        RateMenu = 4,
        // The settings panel (sound, vibration, the colour-blind aid, language).
        SettingsMenu = 6,
        KeyboardMenu = 31
    };

    engine::Ref<UiElement> m_Score;
    engine::Ref<UiElement> m_Quit;
    // The leaderboard status text is the second child of this object's parent.
    engine::Ref<engine::GameObject> leaderboard;
    engine::Ref<Keyboard> keyboard;
    // Its first child is the panel that scales in.
    engine::Ref<UploadWindow> uploadWindow;
    engine::Ref<engine::Button> btnSend;
    engine::Ref<UiElement> m_MoreGame;
    engine::Ref<UiElement> m_RateGame;
    engine::Ref<UiElement> m_Settings;
    std::int32_t menuState = static_cast<std::int32_t>(MenuType::MainMenu);
    float clickableTimer = 0.0f; // real time the last switch began
    bool clickable = false;

    // The live controller, from its first frame until it is destroyed.
    inline static engine::Ref<Menu2D> Instance;

    static constexpr float kClickDelay = 0.3f;
    static constexpr float kFadeSeconds = 0.25f;
    static constexpr float kUploadPanelSeconds = 0.12f;

    void onCreate() override;
    void onFirstFrame() override;
    void onFrame() override;
    void onDestroy() override;

    // --- Screens ----------------------------------------------------------
    void SetMenuState(std::int32_t state);
    void ShowScreen(const engine::Ref<UiElement>& scr);
    void HideScreen(const engine::Ref<UiElement>& scr);
    void ShowScore();
    void HideScore();
    void ShowQuitConfirm();
    void Quit();
    void ShowRateMenu();
    void ShowSettings();
    void HideSettings();
    // true closes the rate prompt; false does nothing.
    void ShowElements(bool state);

    // --- Rate prompt ------------------------------------------------------
    void RateThis_Later();
    void RateThis_Never();
    void RateThis_Rate();

    // --- Click gate -------------------------------------------------------
    [[nodiscard]] bool canClick() const;
    // True without a live controller.
    [[nodiscard]] static bool CanClick();

    // --- Leaderboard (no online board: entry points only) -----------------
    void LeaderboardInfo(const std::string& str, std::int32_t type);
    void GetScoresDataUI(const std::string& period);
    void ShowArchieve();
    void ClearLeaderboard();
    void GetArchievements();

    // Scales `panel` from 1 to 0, or 0 to 1 when showing, over `time` seconds
    // of real time; hiding then deactivates the panel and the upload window.
    [[nodiscard]] engine::ResumableTask ScaleUIPanel(engine::Ref<engine::GameObject> panel, bool isShow,
                                                     float time);

    // --- Keyboard and score upload ----------------------------------------
    void ShowKeyboard();
    void UploadConfirmShow();
    void UploadConfirmMessage(const std::string& str, std::int32_t type);
    void UploadConfirmHide();
    // Marks the best score as sent; the send button waits for a better one.
    void SendScore();
    // The typed name is Keyboard::keyboardString; where it goes is not decided yet.
    void KeyboardEnter();
    void PostScoresDataUI();
    void ShowPostError();

    // --- Sharing ----------------------------------------------------------
    void ShareFacebook();
    void ShareTwitter();
    void ShareVk();
    void ShareToWeChat();
    // The share text: "share_desc" with the grouped best score and `title`.
    [[nodiscard]] std::string GetDesc(const std::string& title) const;

    // --- Store links ------------------------------------------------------
    void ShowMoreGame();

private:
    [[nodiscard]] bool isMenuScreen(const UiElement* scr) const;
};

} // namespace glintway
