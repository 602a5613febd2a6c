#include "app/MenuKeys.hpp"

#include "engine/World.hpp"
#include "game/GameManager.hpp"

namespace glintway {

namespace {

// A press through the button's own event, as a tap on it would do.
bool press(engine::Button* button) {
    if (button == nullptr || !button->interactable || !button->isActiveAndEnabled()) {
        return false;
    }
    button->onClick.raise();
    return true;
}

} // namespace

void MenuKeys::onFrame() {
    if (engine::GameObject* shade = keyboardShade.get()) {
        const Keyboard* k = keyboard.get();
        const bool up = k != nullptr && k->gameObject().activeSelf();
        if (shade->activeSelf() != up) {
            shade->setActive(up);
        }
    }
    const engine::Input& input = world().input();
    if (input.keyWentDown(engine::Key::Escape)) {
        Back();
    } else if (input.keyWentDown(engine::Key::Return)) {
        Confirm(); // once, though a controller's A sends both
    } else if (input.keyWentDown(engine::Key::Space)) {
        Confirm(true);
    }
}

engine::Button* MenuKeys::adCardClose() const {
    const engine::GameObject* card = world().find("HouseAdInterstitial");
    const engine::GameObject* close = card != nullptr ? card->findDescendant("Close") : nullptr;
    return close != nullptr ? close->getComponent<engine::Button>() : nullptr;
}

void MenuKeys::Back() {
    if (press(adCardClose())) {
        return;
    }
    const GameManager* game = GameManager::instance.get();
    // In a run Escape pauses (PauseController); after one it goes back to the menu.
    if (game != nullptr && game->gameState == GameManager::GameState::over) {
        press(menuButton.get());
        return;
    }
    if (game != nullptr && game->gameState != GameManager::GameState::menu &&
        game->gameState != GameManager::GameState::exit) {
        return;
    }
    Menu2D* m = menu.get();
    if (m == nullptr) {
        return;
    }
    if (Keyboard* k = keyboard.get(); k != nullptr && k->gameObject().activeInHierarchy()) {
        k->Hide();
        return;
    }
    if (UploadFlow* u = upload.get(); u != nullptr && u->open()) {
        u->Close();
        return;
    }
    using MenuType = Menu2D::MenuType;
    switch (static_cast<MenuType>(m->menuState)) {
    case MenuType::ExitMenu:
        m->HideScreen(m->m_Quit);
        break;
    case MenuType::ScoreMenu:
        m->HideScore();
        break;
    case MenuType::RateMenu:
        m->ShowElements(true);
        break;
    case MenuType::MoreGameMenu:
        m->HideScreen(m->m_MoreGame);
        break;
    case MenuType::SettingsMenu:
        m->HideSettings();
        break;
    case MenuType::MainMenu:
        // Not while a screen is still fading out.
        if (m->canClick()) {
            m->ShowQuitConfirm();
        }
        break;
    default:
        break;
    }
}

void MenuKeys::Confirm(bool space) {
    if (press(adCardClose())) {
        return;
    }
    GameManager* game = GameManager::instance.get();
    if (game == nullptr) {
        return;
    }
    if (game->gameState == GameManager::GameState::over) {
        // Before the panel shows (the zoom), the key still plays again.
        if (!press(replayButton.get()) && !game->isReplaying()) {
            game->OnPlayAgainClicked();
        }
        return;
    }
    // Escape in the menu also sets the controller's `exit` state: still the menu.
    if (game->gameState != GameManager::GameState::menu && game->gameState != GameManager::GameState::exit) {
        return; // a run's own keys
    }
    Menu2D* m = menu.get();
    if (m == nullptr) {
        return;
    }
    // The name keyboard and the send dialog take Return themselves.
    if (const Keyboard* k = keyboard.get(); k != nullptr && k->gameObject().activeInHierarchy()) {
        return;
    }
    if (const UploadFlow* u = upload.get(); u != nullptr && u->open()) {
        return;
    }
    using MenuType = Menu2D::MenuType;
    switch (static_cast<MenuType>(m->menuState)) {
    case MenuType::MainMenu:
        // Not while a screen is still fading out.
        if (m->canClick()) {
            press(playButton.get());
        }
        break;
    case MenuType::ExitMenu:
        if (!space) {
            press(quitYesButton.get());
        }
        break;
    default:
        break;
    }
}

void MenuKeys::CloseKeyboard() {
    if (Keyboard* k = keyboard.get(); k != nullptr && k->gameObject().activeInHierarchy()) {
        k->Hide();
    }
}

} // namespace glintway
