#include "app/screens/ScoresScreen.hpp"

#include "app/SceneStyle.hpp"
#include "app/ScoreScreenView.hpp"
#include "app/screens/ScreenParts.hpp"
#include "engine/RectTransform.hpp"
#include "engine/TextAnchor.hpp"

#include <algorithm>
#include <string>

namespace glintway {

namespace {

using engine::Color;
using engine::GameObject;
using P = Place;
using Shape = UiBuilder::ButtonShape;

constexpr glm::vec2 kScoreCard{1000, 1274};
constexpr glm::vec2 kScoreCardWide{1400, 900};
constexpr float kRowTap = 124.0f;

// A row of the board: place, name and score, the whole row a "Watch".
BoardView::RowView boardRow(UiBuilder& ui, GameObject& card, const std::string& name, const Place& portrait,
                            const Place& landscape, engine::Ref<engine::Button>& watch) {
    BoardView::RowView row;
    GameObject& r = ui.placed(name, card, portrait, landscape);
    row.root = r;
    row.back = ui.card(r, Color::clear, 22.0f);
    auto& button = r.addComponent<engine::Button>();
    watch = button;
    row.watch = button;
    const auto text = [&](const char* part, glm::vec2 anchor, glm::vec2 pivot, float width,
                          engine::TextAnchor align, bool bold, Color colour) {
        engine::Text& t = ui.label(part, r, anchor, {width, 60}, "", 42.0f, colour, bold);
        auto* rect = t.gameObject().getComponent<engine::RectTransform>();
        rect->pivot = pivot;
        t.alignment = align;
        t.wrap = false;
        return engine::Ref<engine::Text>(t);
    };
    row.rank = text("Rank", {0.0f, 0.5f}, {0.0f, 0.5f}, 90.0f, engine::TextAnchor::MiddleRight, true,
                    SceneStyle::kText);
    row.rank->gameObject().getComponent<engine::RectTransform>()->anchoredPosition = {10.0f, 0.0f};
    row.name = text("Name", {0.0f, 0.5f}, {0.0f, 0.5f}, 400.0f, engine::TextAnchor::MiddleLeft, false,
                    SceneStyle::kText);
    row.name->gameObject().getComponent<engine::RectTransform>()->anchoredPosition = {125.0f, 0.0f};
    row.score = text("Score", {1.0f, 0.5f}, {1.0f, 0.5f}, 150.0f, engine::TextAnchor::MiddleRight, true,
                     SceneStyle::kText);
    row.score->gameObject().getComponent<engine::RectTransform>()->anchoredPosition = {-200.0f, 0.0f};
    engine::Text& watchLabel =
        ui.label("WatchLabel", r, {1.0f, 0.5f}, {170, 60}, "watch", 36.0f, SceneStyle::kAccent, true);
    auto* watchRect = watchLabel.gameObject().getComponent<engine::RectTransform>();
    watchRect->pivot = {1.0f, 0.5f};
    watchRect->anchoredPosition = {-20.0f, 0.0f};
    row.watchLabel = watchLabel;
    r.setActive(false);
    return row;
}

} // namespace

ScoresScreen ScoresScreen::build(UiBuilder& ui, GameObject& overlay) {
    constexpr float kTap = kRowTap;
    ScoresScreen s;
    UiElement& screen = ui.screen("ScoreScreen", overlay);
    GameObject& card = ui.slidingCard("Card", screen, {0.5f, 0.5f}, kScoreCard, {0.0f, 1.0f});
    ui.place(card, P::centre({}, kScoreCard), P::centre({}, kScoreCardWide));
    ScreenParts::restBelowBanner(card);
    const auto label = [&](const char* name, const Place& portrait, const Place& landscape, const char* locID,
                           float size, Color colour, bool bold = false) -> engine::Text& {
        engine::Text& t = ui.label(name, card, {0.5f, 0.5f}, portrait.size, locID, size, colour, bold);
        ui.place(t.gameObject(), portrait, landscape);
        return t;
    };
    const auto button = [&](const char* name, glm::vec2 at, glm::vec2 size, glm::vec2 atWide,
                            glm::vec2 sizeWide, const char* locID, Color tint,
                            float font) -> engine::Button& {
        return ui.placedButton(name, card, P::centre(at, size), P::centre(atWide, sizeWide), locID, tint,
                               Shape::Medium, {0.0f, 1.0f}, font);
    };

    // The player's part.
    s.backButton = button("BackButton", {-370, 559}, {220, kTap}, {-600, 374}, {180, kTap}, "back",
                          SceneStyle::kCancel, 40.0f);
    label("Title", P::centre({-20, 559}, {360, 110}), P::centre({-365, 374}, {270, 110}), "scores",
          SceneStyle::kHeadingSize, SceneStyle::kText, true);
    s.watchBestButton = button("WatchBestButton", {335, 559}, {290, kTap}, {-460, -152}, {460, kTap},
                               "watch_best", SceneStyle::kNeutral, 36.0f);
    s.watchBestButton->interactable = false; // until a best run is kept
    s.nameButton = button("NameButton", {-225, 427}, {510, kTap}, {-460, 240}, {460, kTap}, "",
                          SceneStyle::kNeutral, 50.0f);
    s.nameText = ScreenParts::labelOf(*s.nameButton);
    engine::Text& bestLabel = label("BestLabel", P::centre({100, 468}, {150, 40}),
                                    P::centre({-590, 110}, {180, 50}), "best", 32.0f, SceneStyle::kSoftText);
    bestLabel.bestFit = true; // "Today's best" on the Daily tab
    bestLabel.minFontSize = 22.0f;
    s.bestText = label("BestText", P::centre({100, 408}, {140, 80}), P::centre({-400, 110}, {200, 100}), "",
                       72.0f, SceneStyle::kText, true);
    s.bestText->text = "0";
    s.sendButton = button("SendButton", {330, 427}, {300, kTap}, {-460, -20}, {460, kTap}, "send_score",
                          SceneStyle::kConfirm, 44.0f);
    s.sendButton->interactable = false; // until there is a run to send
    engine::Text& sentHint =
        label("SentHint", P::centre({0, 334}, {960, 46}), P::centre({-460, -250}, {460, 46}),
              "send_again_hint", 34.0f, SceneStyle::kSoftText);
    engine::Text& sendHint = label("SendHint", P::centre({0, 334}, {960, 46}),
                                   P::centre({-460, -250}, {460, 46}), "", 34.0f, SceneStyle::kSoftText);

    // The board: its tabs, a panel with the page's status, its rows and the player's own.
    const std::array<const char*, 3> tabIds = {"tab_colours", "tab_shapes", "tab_daily"};
    const std::array<const char*, 3> tabNames = {"ColoursTab", "ShapesTab", "DailyTab"};
    for (std::size_t i = 0; i < tabIds.size(); ++i) {
        const float k = static_cast<float>(i) - 1.0f;
        s.tabButtons[i] = button(tabNames[i], {330 * k, 241}, {310, kTap}, {240 + 300 * k, 380}, {280, kTap},
                                 tabIds[i], SceneStyle::kNeutral, 40.0f);
    }
    GameObject& board =
        ui.placed("Board", card, P::centre({0, -221}, {990, 800}), P::centre({240, -57}, {910, 736}));
    ui.card(board, Color::fromBytes(20, 24, 46, 230), 30.0f).raycastTarget = false;
    auto& view = board.addComponent<BoardView>();
    engine::Text& status = label("Status", P::centre({0, 109}, {640, 46}), P::centre({240, 242}, {500, 46}),
                                 "", 34.0f, SceneStyle::kSoftText);
    status.wrap = false;
    view.status = status;
    s.previousPageButton = button("PreviousPage", {-420, 109}, {140, kTap}, {-130, 242}, {140, kTap},
                                  "page_previous", SceneStyle::kNeutral, 60.0f);
    s.nextPageButton = button("NextPage", {420, 109}, {140, kTap}, {610, 242}, {140, kTap}, "page_next",
                              SceneStyle::kNeutral, 60.0f);
    view.previous = s.previousPageButton;
    view.next = s.nextPageButton;
    s.retryButton = button("RetryButton", {0, -330}, {400, kTap}, {240, -150}, {400, kTap}, "try_again",
                           SceneStyle::kConfirm, 40.0f);
    s.retryButton->gameObject().parent()->setActive(false);
    view.retry = s.retryButton;
    // Four rows a page in portrait, three in landscape (the fourth's place
    // is the third's there: it is never shown in landscape).
    for (std::int32_t i = 0; i < BoardView::kRowsPortrait; ++i) {
        engine::Ref<engine::Button> watch;
        const float y = -23.0f - 132.0f * static_cast<float>(i);
        const float yWide = 110.0f - 132.0f * static_cast<float>(std::min(i, BoardView::kRowsLandscape - 1));
        view.rows.push_back(boardRow(ui, card, "Row" + std::to_string(i), P::centre({0, y}, {960, kTap}),
                                     P::centre({240, yWide}, {890, kTap}), watch));
        s.rowWatchButtons.push_back(watch);
    }
    view.own = boardRow(ui, card, "OwnRow", P::centre({0, -551}, {960, kTap}),
                        P::centre({240, -286}, {890, kTap}), s.ownWatchButton);
    engine::Text& middle = label("Middle", P::centre({0, -160}, {880, 200}), P::centre({240, 20}, {820, 200}),
                                 "", SceneStyle::kBodySize, SceneStyle::kSoftText);
    middle.gameObject().setActive(false);
    view.middle = middle;
    view.layout = ui.layout();
    for (std::size_t i = 0; i < s.tabButtons.size(); ++i) {
        view.tabs[i] = s.tabButtons[i];
    }
    s.board = view;

    auto& screenView = screen.gameObject().addComponent<ScoreScreenView>();
    screenView.nameText = s.nameText;
    screenView.bestText = s.bestText;
    screenView.bestLabel = bestLabel;
    screenView.sendButton = s.sendButton;
    screenView.sentHint = &sentHint.gameObject();
    screenView.sendHint = sendHint;
    screenView.watchButton = s.watchBestButton;
    s.screen = screen;
    return s;
}

void ScoresScreen::connect(const Links& links) const {
    MenuKeys& keys = links.keys;
    ScoresModel& scores = links.scores;
    BoardView& view = *board;
    Menu2D& menu = links.menu;
    nameButton->onClick.subscribe(menu, &Menu2D::ShowKeyboard);
    // Sending or leaving closes the name keyboard, which would stay over the menu.
    sendButton->onClick.subscribe(keys, &MenuKeys::CloseKeyboard);
    sendButton->onClick.subscribe(links.upload, &UploadFlow::Ask);
    backButton->onClick.subscribe(keys, &MenuKeys::CloseKeyboard);
    backButton->onClick.subscribe(menu, &Menu2D::HideScore);
    watchBestButton->onClick.subscribe(keys, &MenuKeys::CloseKeyboard);
    watchBestButton->onClick.subscribe(*links.replay, &ReplayController::WatchBest);
    tabButtons[0]->onClick.subscribe(scores, &ScoresModel::ShowColours);
    tabButtons[1]->onClick.subscribe(scores, &ScoresModel::ShowShapes);
    tabButtons[2]->onClick.subscribe(scores, &ScoresModel::ShowDaily);
    retryButton->onClick.subscribe(scores, &ScoresModel::Refresh);
    previousPageButton->onClick.subscribe(view, &BoardView::PreviousPage);
    nextPageButton->onClick.subscribe(view, &BoardView::NextPage);
    for (std::size_t i = 0; i < rowWatchButtons.size(); ++i) {
        rowWatchButtons[i]->onClick.subscribe(keys, &MenuKeys::CloseKeyboard);
        rowWatchButtons[i]->onClick.subscribe(view, &BoardView::WatchRow, static_cast<std::int32_t>(i));
    }
    ownWatchButton->onClick.subscribe(keys, &MenuKeys::CloseKeyboard);
    ownWatchButton->onClick.subscribe(scores, &ScoresModel::WatchOwn);
    if (auto* screenView = screen->gameObject().getComponent<ScoreScreenView>()) {
        screenView->replay = links.replay;
        screenView->model = engine::Ref<ScoresModel>(scores);
        screenView->upload = engine::Ref<UploadFlow>(links.upload);
    }
    view.model = engine::Ref<ScoresModel>(scores);
    view.daily = links.daily;
    scores.screen = &screen->gameObject();
}

} // namespace glintway
