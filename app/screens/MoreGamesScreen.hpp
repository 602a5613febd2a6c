#pragma once

#include "app/UiBuilder.hpp"
#include "engine/Button.hpp"
#include "engine/GameObject.hpp"
#include "engine/Ref.hpp"
#include "ui/Menu2D.hpp"
#include "ui/UiElement.hpp"

namespace glintway {

// More games: a word about the maker's other games, the store page, Back.
class MoreGamesScreen {
public:
    engine::Ref<UiElement> screen;
    engine::Ref<engine::Button> openStoreButton;
    engine::Ref<engine::Button> backButton;

    // In the menu canvas `overlay`.
    [[nodiscard]] static MoreGamesScreen build(UiBuilder& ui, engine::GameObject& overlay);
    void connect(Menu2D& menu) const;
};

} // namespace glintway
