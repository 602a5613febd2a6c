#include "app/MenuKeys.hpp"

#include "engine/World.hpp"
#include "game/GameManager.hpp"

namespace glintway {

void MenuKeys::onFrame() {
    if (world().input().keyWentDown(engine::Key::Escape)) {
        Back();
    }
}

void MenuKeys::Back() {
    const GameManager* game = GameManager::instance.get();
    // In a run Escape pauses (PauseController); after one it waits for replay.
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

} // namespace glintway
