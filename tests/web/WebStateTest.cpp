/*
 * Checks the JSON description of the game that a web page reads, and that acting on it works. One
 * test converts points alone; the rest start the full game in a headless world through the
 * fixture. They step until the JSON reports a wanted condition, then compare it with the live
 * objects or tap where it places a button. Each state is a snapshot, so it has to be read again
 * after the world has moved on.
 */
#include "web/WebState.hpp"

#include "app/CommandLine.hpp"
#include "app/GameStart.hpp"
#include "engine/UiLayout.hpp"
#include "game/AutoPlayer.hpp"
#include "game/GameManager.hpp"
#include "game/WallManager.hpp"
#include "services/GameSettings.hpp"
#include "tests/TestWorld.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

namespace glintway {
namespace {

using nlohmann::json;

// A point in view pixels and the CSS point it should become on the given page.
struct PageCase {
    const char* name;
    WebState::Page page;
    glm::vec2 view;
    glm::vec2 expected;
};

// View pixels (y up, inside the letterbox) to CSS pixels (y down, from the
// canvas's corner): a high-DPI phone with bars above and below, and a
// landscape window with bars at the sides.
TEST(WebStatePage, ViewPointsLandWhereThePageShowsThem) {
    // The three pairs are the view's lower-left offset in the canvas, the canvas size in device
    // pixels and its size in CSS pixels. On the phone the scale is 780 / 390 = 2, so the view's
    // lower left is at y (1688 - 150 - 0) / 2 = 769, and its top at (1688 - 150 - 1387) / 2 =
    // 75.5.
    const WebState::Page phone{{0.0f, 150.0f}, {780.0f, 1688.0f}, {390.0f, 844.0f}};
    const WebState::Page landscape{{420.0f, 0.0f}, {1280.0f, 800.0f}, {1280.0f, 800.0f}};
    const PageCase cases[] = {
        {"phone, view's lower left", phone, {0.0f, 0.0f}, {0.0f, 769.0f}},
        {"phone, view's upper right", phone, {780.0f, 1387.0f}, {390.0f, 75.5f}},
        {"phone, view's centre", phone, {390.0f, 693.5f}, {195.0f, 422.25f}},
        {"landscape, view's lower left", landscape, {0.0f, 0.0f}, {420.0f, 800.0f}},
        {"landscape, view's upper right", landscape, {440.0f, 800.0f}, {860.0f, 0.0f}},
    };
    for (const PageCase& c : cases) {
        const glm::vec2 got = WebState::toPage(c.page, c.view);
        EXPECT_FLOAT_EQ(got.x, c.expected.x) << c.name;
        EXPECT_FLOAT_EQ(got.y, c.expected.y) << c.name;
    }
}

// The whole game, started the way the browser build starts it.
class WebStateTest : public engine::TestWorld {
protected:
    // The headless screen on a page at twice the CSS pixel density.
    static constexpr float kDensity = 2.0f;

    // Order matters: class-wide state is cleared first, then the world is rebuilt with the real
    // assets, and only then is the game started in it. The page has no bars, and its CSS size is
    // half the screen's.
    WebStateTest() {
        GameStart::resetClassState();
        engine::WorldOptions o = defaultOptions();
        o.paths.assetsPath = GLINTWAY_TEST_ASSET_DIR;
        reset(o);
        CommandLine cl;
        cl.noAds = true;
        game_.emplace(GameStart::start(world(), cl));
        const glm::vec2 screen = world().screenSize();
        page_ = {{0.0f, 0.0f}, screen, screen / kDensity};
    }
    // The world goes first, while the settings its objects may use are still in place; the
    // settings are then reset so that nothing carries over to the next test.
    ~WebStateTest() override {
        world_.reset();
        GameSettings::resetForTests();
    }

    // Writes and parses the state anew on each call, so the result does not follow later steps.
    json state() { return json::parse(WebState::toJson(world(), page_)); }

    // Returns a copy of the first button with that name, or nothing if none is listed. The JSON is
    // const, so the keys used here must exist: operator[] adds no missing key to a const object.
    std::optional<json> buttonNamed(const json& s, const std::string& name) {
        for (const json& b : s["buttons"]) {
            if (b["name"] == name) {
                return b;
            }
        }
        return std::nullopt;
    }

    // A tap where the page says a button is, the way the page's tests tap.
    void tapOnPage(const json& b) {
        // Takes the centre of the box, scales it to screen pixels and turns y round. A box at y
        // 100 with height 40 has its centre at 120 CSS pixels, 240 screen pixels from the top, so
        // the tap is at the screen height minus 240.
        const float x = (b["x"].get<float>() + b["width"].get<float>() / 2.0f) * kDensity;
        const float y = (b["y"].get<float>() + b["height"].get<float>() / 2.0f) * kDensity;
        platform().tap({x, static_cast<float>(world().screenSize().y) - y});
        // Steps once so that the game has a chance to take the tap before the caller reads the
        // state.
        step();
    }

    bool stepUntilState(const std::function<bool(const json&)>& done, int maxFrames) {
        return stepUntil([&] { return done(state()); }, maxFrames);
    }

    // Optional because the game can only be made in the constructor's body, after reset has built
    // the world it runs in.
    std::optional<GameStart::Game> game_;
    WebState::Page page_;
};

TEST_F(WebStateTest, AButtonTappedWhereTheStateSaysStartsTheRun) {
    // Starting is possible only some time after launch, so each test waits for canStart before it
    // goes on.
    ASSERT_TRUE(stepUntilState([](const json& s) { return s["canStart"] == true; }, 600));
    json s = state();
    EXPECT_EQ(s["state"], "menu");
    EXPECT_EQ(s["score"], 0);
    const std::optional<json> play = buttonNamed(s, "PlayColorButton");
    ASSERT_TRUE(play.has_value());
    EXPECT_EQ((*play)["label"], "Play colours");
    EXPECT_EQ((*play)["interactable"], true);
    // The reported box is the button's own, in CSS pixels.
    const engine::GameObject* object = world().find("PlayColorButton");
    ASSERT_NE(object, nullptr);
    const engine::UiRect r = engine::UiLayout::screenRect(*object, world().screenSize());
    EXPECT_NEAR((*play)["width"].get<float>(), r.size().x / kDensity, 0.01f);
    // Screen y grows upwards, so the box's top edge is max.y, and its distance from the top of the
    // page is the height minus that.
    EXPECT_NEAR((*play)["y"].get<float>(), (world().screenSize().y - r.max.y) / kDensity, 0.01f);

    // Panels slide in; a tap lands once the button is at rest.
    stepSeconds(1.5);
    // The state is read again because the box found earlier may have been taken while the panel
    // was still moving.
    tapOnPage(*buttonNamed(state(), "PlayColorButton"));
    ASSERT_TRUE(stepUntilState([](const json& x) { return x["state"] == "game"; }, 60));
    s = state();
    EXPECT_EQ(s["colorMode"], true);
    EXPECT_EQ(s["player"]["color"], "red");
    EXPECT_EQ(s["paused"], false);

    // The HUD's pause button, where the state says it is.
    stepSeconds(1.0);
    const std::optional<json> pause = buttonNamed(state(), "PauseButton");
    ASSERT_TRUE(pause.has_value());
    tapOnPage(*pause);
    ASSERT_TRUE(stepUntilState([](const json& x) { return x["paused"] == true; }, 10));
    ASSERT_TRUE(buttonNamed(state(), "ResumeButton").has_value());
    ASSERT_TRUE(buttonNamed(state(), "PauseMenuButton").has_value());
}

TEST_F(WebStateTest, TheNextGateIsTheOneTheAvatarMeetsAndAMissEndsTheRun) {
    ASSERT_TRUE(stepUntilState([](const json& s) { return s["canStart"] == true; }, 600));
    GameManager& game = *GameManager::instance;
    // Calls the button's handler directly, as taps are covered by the test above.
    game.OnPlayColorClicked();
    ASSERT_TRUE(stepUntilState([](const json& s) { return !s["nextGate"].is_null(); }, 600));
    // Read with no step before the lookup below, so both describe the same moment of the run.
    const json gate = state()["nextGate"];
    const WallManager* wall = AutoPlayer::nextGate(game);
    ASSERT_NE(wall, nullptr);
    const auto ahead = gate["tilesAhead"].get<std::size_t>();
    ASSERT_LT(ahead, game.getWallTiles().size());
    EXPECT_GE(ahead, 1u);
    // tilesAhead is an index into the wall tiles, and comparing addresses shows that it names the
    // very gate the autoplayer would look at, not just one of the same colour.
    EXPECT_EQ(game.getWallTiles()[ahead].get(), &wall->gameObject());
    // The order has to follow the numeric values of the wall colours, since the colour is used as
    // the index.
    const char* names[] = {"red", "green", "blue"};
    EXPECT_EQ(gate["color"], names[static_cast<int>(wall->getColor())]);

    // Untouched, the avatar keeps its colour until a gate of another one.
    ASSERT_TRUE(stepUntilState([](const json& s) { return s["state"] == "over"; }, 60 * 120));
    const json over = state();
    EXPECT_GE(over["best"].get<int>(), over["score"].get<int>());
    // Exactly one run was played since the settings were last reset.
    EXPECT_EQ(over["gamesPlayed"], 1);
}

TEST_F(WebStateTest, TheScoresBoardAndTheSendDialogAreToldToo) {
    ASSERT_TRUE(stepUntilState([](const json& s) { return s["canStart"] == true; }, 600));
    json s = state();
    // Checked before its fields are read: on a JSON value that is not const, asking for a missing
    // key adds a null instead of failing.
    ASSERT_TRUE(s["board"].is_object());
    EXPECT_EQ(s["board"]["status"], "local") << "no server: the player's own runs";
    EXPECT_EQ(s["board"]["tab"], "colours");
    EXPECT_EQ(s["board"]["online"], false);
    EXPECT_TRUE(s["board"]["rows"].empty());
    ASSERT_TRUE(s["upload"].is_object());
    EXPECT_EQ(s["upload"]["open"], false);
    EXPECT_EQ(s["upload"]["type"], -1);
    game_->scene.scores->ShowShapes();
    // The tab is read after a step, once the world has moved on from the change.
    step();
    EXPECT_EQ(state()["board"]["tab"], "shapes");
}

} // namespace
} // namespace glintway
