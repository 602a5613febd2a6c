#pragma once

#include "app/SceneStyle.hpp"
#include "engine/Button.hpp"
#include "engine/GameObject.hpp"
#include "engine/RectTransform.hpp"
#include "engine/Text.hpp"

#include <glm/vec2.hpp>

namespace glintway {

// What the menu's screens share in their layout: cards and dialogs rest below
// the banner, points of a card given from its centre, a button's label.
struct ScreenParts {
    // Cards and dialogs sit in the middle of the part of the screen below the
    // banner, whatever its shape: their rest is half the banner below the centre.
    static constexpr glm::vec2 kBelowBanner{0.0f, -SceneStyle::kBannerHeight * 0.5f};

    // A point of a card of `size`, given from the card's centre, as an anchor.
    [[nodiscard]] static glm::vec2 on(glm::vec2 size, float x, float y) {
        return {0.5f + x / size.x, 0.5f + y / size.y};
    }

    static void restBelowBanner(engine::GameObject& card) {
        card.getComponent<engine::RectTransform>()->anchoredPosition = kBelowBanner;
    }

    [[nodiscard]] static engine::Text* labelOf(const engine::Button& button) {
        return button.gameObject().findChild("Label")->getComponent<engine::Text>();
    }
};

} // namespace glintway
