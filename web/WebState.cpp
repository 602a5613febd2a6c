/*
 * Takes a snapshot of the running world as one JSON string. Each call looks the managers and
 * models up afresh, and whatever does not exist yet becomes null, false or "none", so the
 * top-level keys are there at any moment of the game. Enum values leave as fixed words that a
 * reader can compare. Button rectangles start as view pixels with y up and pass through toPage,
 * which turns them into CSS pixels with y down.
 */
#include "web/WebState.hpp"

#include "app/ScoresModel.hpp"
#include "app/UploadFlow.hpp"

#include "engine/Button.hpp"
#include "engine/GameObject.hpp"
#include "engine/Text.hpp"
#include "engine/UiLayout.hpp"
#include "engine/World.hpp"
#include "game/AutoPlayer.hpp"
#include "game/GameManager.hpp"
#include "game/PlayerManager.hpp"
#include "game/ScoreManager.hpp"
#include "game/WallManager.hpp"

#include <nlohmann/json.hpp>

namespace glintway {

namespace {

using nlohmann::json;

// The words are what the page reads, so renaming one changes the JSON's contract. The return after
// the switch answers for a value that matches no case.
const char* stateName(GameManager::GameState s) {
    switch (s) {
    case GameManager::GameState::menu:
        return "menu";
    case GameManager::GameState::game:
        return "game";
    case GameManager::GameState::over:
        return "over";
    case GameManager::GameState::exit:
        return "exit";
    }
    return "none";
}

const char* colorName(COLOR c) {
    switch (c) {
    case COLOR::red:
        return "red";
    case COLOR::green:
        return "green";
    case COLOR::blue:
        return "blue";
    }
    return "none";
}

const char* formName(FORM f) {
    switch (f) {
    case FORM::cube:
        return "cube";
    case FORM::sphere:
        return "sphere";
    case FORM::tetra:
        return "tetra";
    }
    return "none";
}

// Every active button of the tree, parents first.
void collectButtons(const engine::GameObject& object, std::vector<const engine::GameObject*>& out) {
    // An inactive object ends the descent, so a hidden screen costs one check and none of its
    // buttons are listed.
    if (!object.activeInHierarchy()) {
        return;
    }
    // A disabled button is left out, yet its children are still searched. One that is enabled but
    // not interactable is kept, and buttonsOf reports that flag.
    if (const auto* button = object.getComponent<engine::Button>(); button != nullptr && button->enabled()) {
        out.push_back(&object);
    }
    for (std::size_t i = 0; i < object.childCount(); ++i) {
        collectButtons(object.child(i), out);
    }
}

json buttonsOf(engine::World& world, const WebState::Page& page) {
    std::vector<const engine::GameObject*> found;
    for (std::size_t i = 0; i < world.rootCount(); ++i) {
        collectButtons(world.root(i), found);
    }
    json list = json::array();
    const glm::ivec2 screen = world.screenSize();
    for (const engine::GameObject* object : found) {
        const engine::UiRect r = engine::UiLayout::screenRect(*object, screen);
        // With y up, the top-left corner pairs the smallest x with the largest y. Since toPage
        // flips y, subtracting the two corners below gives a positive width and height.
        const glm::vec2 topLeft = WebState::toPage(page, {r.min.x, r.max.y});
        const glm::vec2 bottomRight = WebState::toPage(page, {r.max.x, r.min.y});
        const auto* text = object->getComponentInChildren<engine::Text>();
        // The button is dereferenced unchecked because collectButtons gathers just those objects
        // that have one.
        list.push_back({{"name", object->name()},
                        {"label", text != nullptr ? text->text : std::string()},
                        {"x", topLeft.x},
                        {"y", topLeft.y},
                        {"width", bottomRight.x - topLeft.x},
                        {"height", bottomRight.y - topLeft.y},
                        {"interactable", object->getComponent<engine::Button>()->interactable}});
    }
    return list;
}

const char* statusName(ScoresModel::Status s) {
    switch (s) {
    case ScoresModel::Status::local:
        return "local";
    case ScoresModel::Status::loading:
        return "loading";
    case ScoresModel::Status::ready:
        return "ready";
    case ScoresModel::Status::failed:
        return "failed";
    }
    return "none";
}

// The Scores screen's board as its model has it, and the send dialog's last word.
void leaderboardOf(engine::World& world, json& out) {
    // Null goes in first, so the key exists even when the world holds no ScoresModel; "upload"
    // below works the same way.
    out["board"] = nullptr;
    if (const auto* scores = world.findObjectOfType<ScoresModel>()) {
        json rows = json::array();
        for (const ScoresModel::Row& r : scores->rows()) {
            rows.push_back({{"rank", r.rank}, {"name", r.name}, {"score", r.score}, {"own", r.own}});
        }
        // Indexed by the tab's enum value, so the order must follow the enum's, and a new tab
        // needs its name here or the index runs past the array.
        const char* tabs[] = {"colours", "shapes", "daily"};
        out["board"] = {{"tab", tabs[static_cast<int>(scores->tab())]},
                        {"status", statusName(scores->status())},
                        {"name", scores->board()},
                        {"of", scores->of()},
                        {"rows", rows},
                        {"online", scores->online()}};
    }
    out["upload"] = nullptr;
    if (const auto* upload = world.findObjectOfType<UploadFlow>()) {
        out["upload"] = {{"open", upload->open()},
                         {"sending", upload->sending()},
                         {"type", upload->lastType()},
                         {"message", upload->lastMessage()}};
    }
}

} // namespace

// Shifts the point from the view into the drawable, flips y, then scales to CSS pixels. With the
// view's origin at (100, 0), a drawable of 1000 by 2000 and a canvas of 500 by 1000, the view
// point (50, 1900) becomes (150, 1900) in the drawable and (75, 50) on the page. Neither side of
// drawableSize may be zero, as both are divisors.
glm::vec2 WebState::toPage(const Page& page, glm::vec2 viewPoint) {
    const glm::vec2 drawable{viewPoint.x + page.viewOrigin.x, viewPoint.y + page.viewOrigin.y};
    const glm::vec2 scale = page.canvasSize / page.drawableSize;
    return {drawable.x * scale.x, (page.drawableSize.y - drawable.y) * scale.y};
}

std::string WebState::toJson(engine::World& world, const Page& page) {
    nlohmann::json out;
    out["frame"] = world.frameCount();
    // Null while no GameManager exists, hence the check in each use below: the flags then read
    // false and the state "none".
    GameManager* game = GameManager::instance.get();
    out["state"] = game != nullptr ? stateName(game->gameState) : "none";
    out["colorMode"] = game != nullptr && game->colorMode;
    // A run stands still while paused (the pause overlay, a lost focus).
    out["paused"] =
        game != nullptr && game->gameState == GameManager::GameState::game && world.timeScale() == 0.0f;
    // The menu takes play only once the first stretch of track is laid.
    out["canStart"] = game != nullptr && game->getGameCanStart();
    // A recorded run playing back (watching), and, for a run "play again"
    // started, the game time from the miss before it to its first step.
    out["replaying"] = game != nullptr && game->isReplaying();
    // Stays null unless the game holds a restart time; 0.25 seconds is written as 250.
    out["restartMs"] = nullptr;
    if (game != nullptr && game->restartSeconds()) {
        out["restartMs"] = *game->restartSeconds() * 1000.0;
    }
    if (const auto* score = world.findObjectOfType<ScoreManager>()) {
        out["score"] = score->getScore();
        out["best"] = score->getHiScore();
        out["gamesPlayed"] = score->getGamesPlayed();
    } else {
        out["score"] = out["best"] = out["gamesPlayed"] = nullptr;
    }
    const PlayerManager* player = game != nullptr ? game->playerManager() : nullptr;
    out["player"] = player != nullptr ? nlohmann::json{{"color", colorName(player->getPlayerColor())},
                                                       {"form", formName(player->getPlayerForm())}}
                                      : nlohmann::json(nullptr);
    out["nextGate"] = nullptr;
    if (const WallManager* gate = game != nullptr ? AutoPlayer::nextGate(*game) : nullptr) {
        // Tiles from the one the avatar is on (or leaving) to the gate's.
        const auto& tiles = game->getWallTiles();
        // Counts by comparing object identity from the front of the tile list: a gate on the
        // fourth tile gives 3, one on the first gives 0. If no tile matches, the count ends at the
        // list's size.
        std::size_t ahead = 0;
        while (ahead < tiles.size() && tiles[ahead].get() != &gate->gameObject()) {
            ++ahead;
        }
        out["nextGate"] = {{"color", colorName(gate->getColor())},
                           {"form", formName(gate->getForm())},
                           {"tilesAhead", ahead}};
    }
    out["buttons"] = buttonsOf(world, page);
    leaderboardOf(world, out);
    // Compact output with UTF-8 left unescaped. The replace handler swaps invalid bytes for
    // U+FFFD; the default one would throw, and a single malformed name or label would cost the
    // whole snapshot.
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace glintway
