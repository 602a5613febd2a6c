/*
 * Refreshes the HUD's help from the game's state in every frame and keeps no state of its own. The
 * frame step first hides everything outside a run the player plays, then marks the mode as learnt
 * once the score is high enough, and only then decides whether the order shows. Both the order and
 * the "Next" badge are drawn by paint, from an index that current or upcoming gives.
 */
#include "app/RunHelp.hpp"

#include "app/ColorBlindAid.hpp"
#include "app/SceneStyle.hpp"
#include "engine/PreferencesStore.hpp"
#include "engine/RectTransform.hpp"
#include "engine/World.hpp"
#include "game/GameManager.hpp"
#include "game/ScoreManager.hpp"

#include <algorithm>
#include <string>

namespace glintway {

namespace {

constexpr std::array<const char*, 3> kShapeSprites = {SceneStyle::kShapeCube, SceneStyle::kShapeSphere,
                                                      SceneStyle::kShapeTetra};

// At least 1, because it is used as a divisor: an empty palette would otherwise mean a remainder
// by zero.
std::int32_t paletteSize(const GameManager& game) {
    return static_cast<std::int32_t>(std::max<std::size_t>(game.colors.size(), 1));
}

void setShown(const engine::Ref<engine::GameObject>& object, bool shown) {
    if (engine::GameObject* o = object.get(); o != nullptr && o->activeSelf() != shown) {
        o->setActive(shown);
    }
}

} // namespace

bool RunHelp::learnt(const engine::PreferencesStore& preferences, bool colorMode) {
    return preferences.getInt(colorMode ? kColoursKey : kShapesKey, 0) != 0;
}

std::int32_t RunHelp::current(const GameManager& game) {
    return game.colorMode ? static_cast<std::int32_t>(game.getActColor())
                          : static_cast<std::int32_t>(game.getActForm());
}

// With three colours, index 1 gives 2 and index 2 wraps round to 0.
std::int32_t RunHelp::upcoming(const GameManager& game) {
    // The controller advances both counters on every press (colours through
    // the whole palette, shapes through three).
    return game.colorMode ? (current(game) + 1) % paletteSize(game) : (current(game) + 1) % 3;
}

void RunHelp::onFrame() {
    GameManager* game = GameManager::instance.get();
    const bool playing =
        game != nullptr && game->gameState == GameManager::GameState::game && !game->isReplaying();
    if (!playing) {
        setShown(order, false);
        setShown(next, false);
        return;
    }
    engine::PreferencesStore& prefs = world().preferences();
    const ScoreManager* score = game->scoreManager();
    // Testing learnt first means the preference is written once per mode, not in each later frame.
    // The fresh lookup below then hides the order in the same frame the third point is scored.
    if (!learnt(prefs, game->colorMode) && score != nullptr && score->getScore() >= kGatesToLearn) {
        prefs.setInt(game->colorMode ? kColoursKey : kShapesKey, 1);
    }
    const bool showOrder = !learnt(prefs, game->colorMode);
    setShown(order, showOrder);
    setShown(next, true);
    if (showOrder) {
        // The first three steps of the cycle, the runner's own lit.
        const std::int32_t now = current(*game);
        // In a palette of more than three colours, a current index of 3 or above lights none of
        // these swatches.
        for (std::size_t i = 0; i < orderSwatches.size(); ++i) {
            const auto index = static_cast<std::int32_t>(i);
            paint(orderSwatches[i], *game, index, index == now);
        }
    }
    paint(nextSwatch, *game, upcoming(*game), true);
}

// One Image serves both modes, so each branch sets sprite, colour and corner radius; one left out
// would keep its value from a run of the other mode.
void RunHelp::paint(const Swatch& swatch, const GameManager& game, std::int32_t index, bool lit) const {
    const float alpha = lit ? 1.0f : 0.5f;
    if (engine::Image* image = swatch.image.get()) {
        if (game.colorMode) {
            image->sprite.clear();
            image->color = game.getColor(index).withAlpha(alpha);
            // A disc: the corner radius is half the side.
            const auto* rect = image->gameObject().getComponent<engine::RectTransform>();
            // A side of 40 gives a radius of 20.
            image->cornerRadius = rect != nullptr ? rect->sizeDelta.x * 0.5f : 0.0f;
        } else {
            image->sprite = kShapeSprites[static_cast<std::size_t>(index) % kShapeSprites.size()];
            image->color = game.getPlayerFormColor().withAlpha(alpha);
            image->cornerRadius = 0.0f;
        }
    }
    if (engine::Text* symbol = swatch.symbol.get()) {
        const bool show = game.colorMode && ColorBlindAid::active();
        // Empty in shape mode or with the aid off, which also clears a symbol left from before.
        const std::string text = show ? std::string(ColorBlindAid::symbol(index)) : std::string();
        if (symbol->text != text) {
            symbol->text = text;
        }
        symbol->color = engine::Color::white.withAlpha(alpha);
    }
}

} // namespace glintway
