#include "SceneFixture.hpp"

#include "app/SaveNotice.hpp"
#include "app/Texts.hpp"
#include "app/Toasts.hpp"
#include "engine/UiDrawList.hpp"
#include "game/AutoPlayer.hpp"
#include "platform/headless/ScriptedHttpClient.hpp"
#include "services/OvGlobals.hpp"

#include <nlohmann/json.hpp>

#ifdef GLINTWAY_TEST_HAVE_FONTS
#include "ShownTexts.hpp"
#endif

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace glintway::apptest {
namespace {

using State = GameManager::GameState;
using Problem = engine::PreferencesStore::Problem;

constexpr int kLeastTextPixels = 12;

struct ScreenShape {
    const char* name;
    glm::ivec2 size;
    // A phone, whose controls must be a finger wide (44 CSS pixels).
    bool phone = false;
    // The texts' language ("en", "zh", "zh_tw").
    const char* language = "en";
    friend void PrintTo(const ScreenShape& s, std::ostream* os) { *os << s.name << " " << s.language; }
};

// The shapes of screen the game meets: phones both ways, 9:16 and tall
// windows, a tablet, desktops from 4:3 to 21:9 and a strip, and the smallest
// window laid out (where a canvas unit is a quarter of a pixel).
const ScreenShape kShapes[] = {
    {"Portrait9x16", {1080, 1920}}, {"Phone9x19_5", {390, 844}, true},    {"Tablet3x4", {768, 1024}},
    {"Desktop16x9", {1920, 1080}},  {"Wide21x9", {2520, 1080}},           {"Strip1920x600", {1920, 600}},
    {"Tall400x1000", {400, 1000}},  {"PhoneLandscape", {844, 390}, true}, {"Landscape4x3", {1024, 768}},
    {"Small320x480", {320, 480}},
};

// The shapes again with the texts in each language: translations differ in length.
std::vector<ScreenShape> inEveryLanguage() {
    std::vector<ScreenShape> out;
    for (const char* language : {"en", "zh", "zh_tw"}) {
        for (ScreenShape s : kShapes) {
            s.language = language;
            out.push_back(s);
        }
    }
    return out;
}

std::string caseName(const ScreenShape& s) {
    return std::string(s.name) + (std::string(s.language) == "en" ? "" : std::string("_") + s.language);
}

// A button a finger can reach: the topmost thing under its centre is the
// button or a part of it.
struct Reachable {
    std::string name;
    engine::UiRect rect;
};

// Every screen of the game, at every shape of screen the game meets: every
// button a player can reach lies inside the window, no two of them overlap,
// and on a phone each is at least a finger wide; every text is at least
// 12 pixels tall as drawn, inside its box and clear of the texts around it.
// Read through the UI layout and the game's fonts, not from pixels.
class LayoutTest : public SceneTest, public ::testing::WithParamInterface<ScreenShape> {
protected:
    void SetUp() override {
        GlintwayScene::Options o; // with the house ads: the banner and the card are screens too
        o.ads = true;
        restart(o, ":memory:", GetParam().language);
        // A player who has learnt colour mode: the banner promotes shape
        // mode with a button of its own.
        prefs().setInt(RunHelp::kColoursKey, 1);
        // A name as long as names come (15 characters).
        OvGlobals::playerName = "Glint Runner 12";
        platform().setScreenSize(GetParam().size);
        step(3);
    }

    [[nodiscard]] std::vector<Reachable> reachableButtons() {
        const glm::ivec2 screen = world().screenSize();
        engine::UiDrawList list;
        engine::UiLayout::build(world(), screen, list, false);
        const auto topmostAt = [&](glm::vec2 p) -> const engine::GameObject* {
            for (auto it = list.hitTargets.rbegin(); it != list.hitTargets.rend(); ++it) {
                if (p.x >= it->min.x && p.x <= it->max.x && p.y >= it->min.y && p.y <= it->max.y) {
                    return it->object;
                }
            }
            return nullptr;
        };
        const float screenArea = static_cast<float>(screen.x) * static_cast<float>(screen.y);
        std::vector<Reachable> out;
        for (engine::GameObject* o : allObjects()) {
            const auto* b = o->getComponent<engine::Button>();
            if (b == nullptr || !b->isActiveAndEnabled() || !o->activeInHierarchy()) {
                continue;
            }
            const engine::UiRect r = engine::UiLayout::screenRect(*o, screen);
            // A shade that takes a tap anywhere ("tap to resume") is a background.
            if (r.size().x * r.size().y >= 0.9f * screenArea) {
                continue;
            }
            bool mine = false;
            for (const engine::GameObject* hit = topmostAt(r.centre()); hit != nullptr && !mine;
                 hit = hit->parent()) {
                mine = hit == o;
            }
            if (mine) {
                out.push_back({o->name(), r});
            }
        }
        return out;
    }

    // Checks the screen as it stands; `what` names it in failures.
    void check(const std::string& what, std::size_t atLeast = 1) {
        const std::vector<Reachable> buttons = reachableButtons();
        const glm::vec2 screen(world().screenSize());
        std::string names;
        for (const Reachable& b : buttons) {
            names += b.name + " ";
        }
        SCOPED_TRACE(what + ": " + names);
        EXPECT_GE(buttons.size(), atLeast) << what;
        for (const Reachable& b : buttons) {
            EXPECT_GE(b.rect.min.x, -0.5f) << what << ": " << b.name << " leaves the window on the left";
            EXPECT_GE(b.rect.min.y, -0.5f) << what << ": " << b.name << " leaves the window at the bottom";
            EXPECT_LE(b.rect.max.x, screen.x + 0.5f)
                << what << ": " << b.name << " leaves the window on the right";
            EXPECT_LE(b.rect.max.y, screen.y + 0.5f)
                << what << ": " << b.name << " leaves the window at the top";
            if (GetParam().phone) {
                const float shortSide = std::min(b.rect.size().x, b.rect.size().y);
                EXPECT_GE(shortSide, 44.0f) << what << ": " << b.name << " is " << shortSide << " px across";
            }
        }
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            for (std::size_t j = i + 1; j < buttons.size(); ++j) {
                const engine::UiRect& a = buttons[i].rect;
                const engine::UiRect& c = buttons[j].rect;
                const float w = std::min(a.max.x, c.max.x) - std::max(a.min.x, c.min.x);
                const float h = std::min(a.max.y, c.max.y) - std::max(a.min.y, c.min.y);
                EXPECT_FALSE(w > 0.5f && h > 0.5f)
                    << what << ": " << buttons[i].name << " and " << buttons[j].name << " overlap";
            }
        }
        checkTexts(what);
    }

    // What a player reads: no text under 12 pixels (a 320 x 480 window draws
    // 0.25 pixels a canvas unit), none spilling out of its box or the window,
    // none over another that shows.
    void checkTexts(const std::string& what) {
#ifdef GLINTWAY_TEST_HAVE_FONTS
        const glm::ivec2 screen = world().screenSize();
        engine::UiDrawList list;
        engine::UiLayout::build(world(), screen, list, true);
        const std::vector<ShownTexts::Text> texts = ShownTexts::of(list);
        EXPECT_FALSE(texts.empty()) << what;
        const auto named = [](const ShownTexts::Text& t) {
            return t.name + " \"" + t.text + "\"";
        };
        const engine::UiRect window{{0.0f, 0.0f}, glm::vec2(screen)};
        for (const ShownTexts::Text& t : texts) {
            EXPECT_GE(t.pixelSize, kLeastTextPixels) << what << ": " << named(t);
            EXPECT_FALSE(t.overflows())
                << what << ": " << named(t) << " at " << t.pixelSize << " px needs " << t.drawn.size().x
                << " x " << t.drawn.size().y << " px in " << t.box.size().x << " x " << t.box.size().y;
            EXPECT_TRUE(t.drawn.min.x >= -0.5f && t.drawn.min.y >= -0.5f &&
                        t.drawn.max.x <= window.max.x + 0.5f && t.drawn.max.y <= window.max.y + 0.5f)
                << what << ": " << named(t) << " leaves the window";
        }
        for (std::size_t i = 0; i < texts.size(); ++i) {
            for (std::size_t j = i + 1; j < texts.size(); ++j) {
                if (ShownTexts::overlap(texts[i].drawn, texts[j].drawn, 1.0f)) {
                    EXPECT_TRUE(ShownTexts::overlapHidden(list, texts[i], texts[j]))
                        << what << ": " << named(texts[i]) << " and " << named(texts[j]) << " overlap";
                }
            }
        }
#else
        (void)what;
#endif
    }

    // Shows a menu screen and lets its slides end.
    void settle() {
        stepSeconds(0.7);
    }

    // Every toast the game says, as long as each can be (a run's link in full).
    static std::vector<std::string> toastTexts() {
        // As a toast shows it: without its scheme.
        const std::string link = "leaderboard.example.org/watch/0381c33d-4ebd-4aea-bcbb-a594c5522aa9";
        std::vector<std::string> out;
        for (const char* id : {"toast_sound_off", "toast_sound_on", "toast_link_opened", "toast_link_refused",
                               "toast_link_failed", "toast_leaderboard_new_player",
                               "toast_leaderboard_not_saved", "toast_run_shared"}) {
            out.push_back(Texts::get(id));
        }
        out.push_back(Texts::format("toast_screenshot", {"glintway-20270102-190035-123.png"}));
        out.push_back(Texts::format("toast_leaderboard_file_set_aside", {"replaced-players.json"}));
        out.push_back(Texts::format("toast_leaderboard_runs_waiting", {"12"}));
        out.push_back(Texts::format("toast_run_sent", {"1234", "5678"}));
        out.push_back(Texts::format("toast_run_copied", {link}));
        out.push_back(Texts::format("toast_run_link", {link}));
        out.push_back(Texts::format("upload_refused", {Texts::get("reason_bad_name")}));
        return out;
    }

    // Every answer of the send window.
    static std::vector<std::string> uploadTexts() {
        std::vector<std::string> out = {Texts::get("sending"),
                                        Texts::get("upload_queued"),
                                        Texts::get("upload_busy"),
                                        Texts::format("upload_not_sent", {"HTTP 503"}),
                                        Texts::format("upload_accepted", {"1234", "5678"}),
                                        Texts::format("send_confirm_run", {"123", Texts::get("tab_shapes")}),
                                        Texts::get("nothing_to_send_hint")};
        for (const char* reason : {"reason_replay_mismatch", "reason_bad_record", "reason_unknown_version",
                                   "reason_wrong_board", "reason_too_large", "reason_duplicate_run",
                                   "reason_bad_name", "reason_unauthorized", "reason_local_only"}) {
            out.push_back(Texts::format("upload_refused", {Texts::get(reason)}));
        }
        return out;
    }

    std::shared_ptr<engine::ScriptedHttpClient> scripted = std::make_shared<engine::ScriptedHttpClient>();
};

TEST_P(LayoutTest, EveryScreenKeepsItsButtonsInsideTheWindowApartAndFingerSized) {
    ASSERT_TRUE(stepUntil([&] { return world().find("HouseAdBanner") != nullptr; }, 200));
    waitForMenu();
    settle();
    check("the menu", 12);
    ASSERT_NE(world().find("HouseAdBanner")->findDescendant("Action"), nullptr);
    for (const std::string& text : toastTexts()) {
        scene.toasts->show(text);
        step();
        checkTexts("the toast \"" + text + "\"");
    }
    stepSeconds(Toasts::kSeconds);
    // The notice while saves fail, for each reason.
    SaveNotice& notice = SaveNotice::add(world());
    step();
    for (const auto problem : {Problem::AnotherCopy, Problem::ReadOnly, Problem::Unavailable,
                               Problem::WriteFailing, Problem::NotAlone, Problem::DiskFull}) {
        notice.panel->setActive(true);
        notice.label->text = SaveNotice::message(problem);
        step();
        checkTexts("the save notice \"" + notice.label->text + "\"");
    }
    world().destroy(notice.gameObject());
    step();

    Menu2D& menu = *scene.menu;
    menu.ShowScore();
    settle();
    check("the score screen", 4);
    click(scene.scoresScreen.tabButtons[2]);
    settle();
    check("the daily board", 4);
    click(scene.scoresScreen.tabButtons[0]);
    settle();
    menu.ShowKeyboard();
    settle();
    check("the name keyboard", 40);
    scene.menuKeys->CloseKeyboard();
    settle();
    scene.upload->Ask();
    settle();
    check("the send question", 2);
    for (const std::string& text : uploadTexts()) {
        menu.UploadConfirmMessage(text, 0);
        step();
        checkTexts("the send window's \"" + text + "\"");
    }
    scene.upload->Close();
    menu.HideScore();
    settle();
    menu.ShowQuitConfirm();
    settle();
    check("the quit question", 2);
    menu.HideScreen(menu.m_Quit);
    settle();
    menu.ShowRateMenu();
    settle();
    check("the rate prompt", 3);
    menu.ShowElements(true);
    settle();
    menu.ShowScreen(menu.m_MoreGame);
    menu.SetMenuState(static_cast<std::int32_t>(Menu2D::MenuType::MoreGameMenu));
    settle();
    check("more games", 2);
    menu.HideScreen(menu.m_MoreGame);
    settle();
    menu.ShowSettings();
    settle();
    check("the settings", 5);
    menu.HideSettings();
    settle();

    // A run, paused, and its game over with the card after it.
    click(scene.core.playColorButton);
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game; }, 120));
    stepSeconds(1.0);
    check("the run", 1);
    click(scene.pauseScreen.pauseButton);
    settle();
    ASSERT_TRUE(scene.pause->paused());
    check("the pause overlay", 2);
    click(scene.pauseScreen.resumeButton);
    auto& steer = world().createObject("Steer").addComponent<AutoPlayer>();
    steer.pressPlay = false;
    steer.missAfter = 1;
    ASSERT_TRUE(stepUntil([&] { return scene.core.gameOverPanel->activeInHierarchy(); }, 60 * 60));
    check("the game-over panel", 2);
    // The card comes on the way to the menu (when the cadence has it due).
    click(scene.core.menuButton);
    scene.ads->ShowInterstitial(0.0f);
    ASSERT_TRUE(stepUntil([&] { return world().find("HouseAdInterstitial") != nullptr; }, 60));
    settle();
    check("the house card", 2);
    world().destroy(*world().find("HouseAdInterstitial"));
    step();

    // That run watched: its end's panel (Watch again, Back; no link offline).
    waitForMenu();
    scene.replay->Watch(game().runRecord());
    stepSeconds(1.0);
    check("watching a run", 0);
    ASSERT_TRUE(stepUntil([&] { return scene.watchScreen.panel->activeInHierarchy(); }, 60 * 60));
    settle();
    check("the watch panel", 2);
}

// The Scores screen's board: as many rows a page as it has room for, up to
// the top ten, with a slot kept for the player's own row (at least seven on
// a 390 x 844 phone), its rows (each a button that watches its run) and
// page buttons finger-sized and apart.
class BoardLayoutTest : public LayoutTest {
protected:
    BoardView& view() { return *scene.scoresScreen.board; }

    // A slot of the page, laid out like its first row `slots` rows down.
    engine::UiRect slot(std::int32_t slots) {
        const glm::ivec2 screen = world().screenSize();
        const engine::UiRect first = engine::UiLayout::screenRect(*view().rows[0].root, screen);
        const engine::UiRect second = engine::UiLayout::screenRect(*view().rows[1].root, screen);
        const float step = first.min.y - second.min.y;
        return {first.min - glm::vec2(0.0f, step * static_cast<float>(slots)),
                first.max - glm::vec2(0.0f, step * static_cast<float>(slots))};
    }

    // The page holds as many rows as fit: they and the own row's slot lie in
    // the board, one more would not (short of the top ten).
    void expectRowsFillTheBoard() {
        const engine::UiRect board = engine::UiLayout::screenRect(view().gameObject(), world().screenSize());
        const std::int32_t perPage = view().rowsPerPage();
        EXPECT_GE(slot(perPage).min.y, board.min.y) << "the own row's slot is on the board";
        if (perPage < ScoresModel::kTopRows) {
            EXPECT_LT(slot(perPage + 1).min.y, board.min.y) << "room for another row was left";
        }
        if (std::string(GetParam().name) == "Phone9x19_5") {
            EXPECT_GE(perPage, 7) << "rows a page on a 390 x 844 phone";
        }
    }

    // Shown rows, in order, and whether the player's own is in view (on
    // the page, or pinned below it inside the board).
    struct Page {
        std::vector<std::string> names;
        bool ownInView = false;
    };
    Page page() {
        Page p;
        const glm::ivec2 screen = world().screenSize();
        const engine::UiRect board = engine::UiLayout::screenRect(view().gameObject(), screen);
        const auto inBoard = [&](const engine::GameObject& row) {
            const engine::UiRect r = engine::UiLayout::screenRect(row, screen);
            return r.min.y >= board.min.y - 0.5f && r.max.y <= board.max.y + 0.5f;
        };
        float lastBottom = board.max.y;
        for (const BoardView::RowView& row : view().rows) {
            if (row.root->activeInHierarchy()) {
                p.names.push_back(row.name->text);
                EXPECT_TRUE(inBoard(*row.root)) << row.name->text;
                lastBottom = engine::UiLayout::screenRect(*row.root, screen).min.y;
                const auto* back = row.back.get();
                p.ownInView = p.ownInView || (back != nullptr && back->color.a > 0.2f);
            }
        }
        if (view().own.root->activeInHierarchy()) {
            const engine::UiRect own = engine::UiLayout::screenRect(*view().own.root, screen);
            EXPECT_TRUE(inBoard(*view().own.root)) << "the own row is pinned inside the board";
            EXPECT_LE(own.max.y, lastBottom + 0.5f) << "the own row is below the page's rows";
            p.ownInView = true;
        }
        return p;
    }
};

// The player's own runs kept on the device (no server): the board lists
// them, a page at a time.
TEST_P(BoardLayoutTest, TheOwnRunsBoardFillsItsRoomAPageAtATime) {
    GlintwayScene::Options o = noAds();
    o.runsFolder = (scratchFolder() / "runs").string();
    restart(o);
    platform().setScreenSize(GetParam().size);
    constexpr int kRuns = 11;
    for (int run = 0; run < kRuns; ++run) {
        waitForMenu();
        auto& steer = world().createObject("Steer").addComponent<AutoPlayer>();
        steer.pressPlay = false;
        steer.missAfter = run + 1;
        game().OnPlayColorClicked();
        ASSERT_TRUE(stepUntil([&] { return scene.core.gameOverPanel->activeInHierarchy(); }, 60 * 120));
        world().destroy(steer.gameObject());
        game().OnReplayClicked();
    }
    waitForMenu();
    scene.menu->ShowScore();
    settle();
    const auto rows = static_cast<std::int32_t>(scene.scores->rows().size());
    ASSERT_EQ(rows, ScoresModel::kTopRows) << "the player's own runs, the top ten";
    expectRowsFillTheBoard();
    const std::int32_t perPage = view().rowsPerPage();
    ASSERT_EQ(view().pages(), (rows + perPage - 1) / perPage);
    std::int32_t seen = 0;
    for (std::int32_t p = 0; p < view().pages(); ++p) {
        const std::int32_t onPage = std::min(perPage, rows - p * perPage);
        check(fmt::format("the board's page {}", p + 1), 9 + static_cast<std::size_t>(onPage));
        EXPECT_EQ(page().names.size(), static_cast<std::size_t>(onPage));
        seen += onPage;
        EXPECT_EQ(scene.scoresScreen.nextPageButton->interactable, p + 1 < view().pages());
        scene.scoresScreen.board->NextPage();
        settle();
    }
    EXPECT_EQ(seen, rows);
}

// A server's top ten with the player's own run ninth, then thirty-fourth:
// on every page the player's row is in view, on the page or pinned below it.
TEST_P(BoardLayoutTest, AServersBoardKeepsThePlayersOwnRowInViewOnEveryPage) {
    constexpr const char* kServer = "http://127.0.0.1:8390";
    constexpr const char* kMe = "6f1c0000-0000-4000-8000-000000000009";
    const std::filesystem::path data = scratchFolder() / "me";
    std::filesystem::create_directories(data / "leaderboard");
    std::ofstream(data / "leaderboard" / "player.json")
        << nlohmann::json{{"version", 1},
                          {"servers",
                           {{kServer, {{"player_id", kMe}, {"token", "tokenOfThePlayer"}, {"name", "Me"}}}}}}
               .dump();
    const auto entry = [&](int rank, bool me) {
        return nlohmann::json{
            {"rank", rank},
            {"player_id", me ? std::string(kMe) : fmt::format("6f1c0000-0000-4000-8000-{:012}", rank)},
            {"name", me ? std::string("Me") : fmt::format("Glint Runner {}", rank)},
            {"score", 100 - rank},
            {"run_id", fmt::format("0381c33d-4ebd-4aea-bcbb-{:012}", rank)}};
    };
    const auto answers = [&](int myRank) {
        nlohmann::json top = nlohmann::json::array();
        for (int rank = 1; rank <= 10; ++rank) {
            top.push_back(entry(rank, rank == myRank));
        }
        scripted->always("", "/v1/*", engine::ScriptedHttpClient::Answer::json(404, "{}"));
        scripted->always(
            "GET", "/v1/boards/colours?*",
            engine::ScriptedHttpClient::Answer::json(
                200,
                nlohmann::json{{"board", "colours"}, {"of", 40}, {"offset", 0}, {"entries", top}}.dump()));
        scripted->always("GET", "/v1/boards/colours/around/*",
                         engine::ScriptedHttpClient::Answer::json(
                             200, nlohmann::json{{"board", "colours"},
                                                 {"of", 40},
                                                 {"rank", myRank},
                                                 {"entries", nlohmann::json::array({entry(myRank, true)})}}
                                      .dump()));
    };
    answers(9);
    GlintwayScene::Options o = noAds();
    o.runsFolder = (data / "runs").string();
    o.leaderboardUrl = kServer;
    o.leaderboardFolder = data.string();
    o.http = scripted;
    restart(o);
    platform().setScreenSize(GetParam().size);
    waitForMenu();
    for (const int myRank : {9, 34}) {
        SCOPED_TRACE(fmt::format("the player {}", myRank));
        answers(myRank);
        scene.menu->ShowScore();
        scene.scores->Refresh();
        ASSERT_TRUE(stepUntil([&] { return scene.scores->status() == ScoresModel::Status::ready; }, 60));
        settle();
        ASSERT_EQ(scene.scores->rows().size(), 10u);
        expectRowsFillTheBoard();
        std::vector<std::string> names;
        for (std::int32_t p = 0; p < view().pages(); ++p) {
            const Page shown = page();
            EXPECT_TRUE(shown.ownInView) << "page " << p + 1;
            names.insert(names.end(), shown.names.begin(), shown.names.end());
            check(fmt::format("the server's board, page {}", p + 1), 9 + shown.names.size());
            click(scene.scoresScreen.nextPageButton);
            settle();
        }
        ASSERT_EQ(names.size(), 10u) << "every row once, in order";
        EXPECT_EQ(names[0], "Glint Runner 1");
        EXPECT_EQ(names[8], myRank == 9 ? "Me" : "Glint Runner 9");
        scene.menu->HideScore();
        settle();
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, LayoutTest, ::testing::ValuesIn(inEveryLanguage()),
                         [](const auto& info) { return caseName(info.param); });

INSTANTIATE_TEST_SUITE_P(Shapes, BoardLayoutTest, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace glintway::apptest
