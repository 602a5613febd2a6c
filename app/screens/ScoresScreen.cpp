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
using engine::TextAnchor;
using P = Place;
using Shape = UiBuilder::ButtonShape;

// The card fills the height below the banner (less a margin), so the board
// under the player's part gets all the room there is for its rows.
constexpr float kCardWidth = 1040.0f;
constexpr float kCardWidthWide = 1860.0f;
constexpr float kCardMargin = 20.0f;
constexpr float kTap = SceneStyle::kTapTarget;

// The board, the same in both shapes: the status (two lines) at its top, the
// rows below it with the page buttons in a column on their right. The rows
// are a finger tall: 44 CSS pixels on a 390 x 844 phone are 122 units.
constexpr float kBoardWidth = 1000.0f;
constexpr float kBoardPad = 12.0f;
constexpr float kStatusHeight = SceneStyle::kTwoLines;
constexpr float kRowHeight = 124.0f;
constexpr float kRowGap = 8.0f;
constexpr float kFirstRowDown = kBoardPad + kStatusHeight + kBoardPad;
constexpr float kPageButton = 124.0f;
constexpr float kRowWidth = kBoardWidth - 2.0f * kBoardPad - kPageButton - kBoardPad;
constexpr float kRowX = -kBoardWidth * 0.5f + kBoardPad + kRowWidth * 0.5f;
constexpr float kPageX = kBoardWidth * 0.5f - kBoardPad - kPageButton * 0.5f;

Place card(float width) {
    Place p;
    p.anchorMin = {0.5f, 0.0f};
    p.anchorMax = {0.5f, 1.0f};
    p.size = {width, -(SceneStyle::kBannerHeight + 2.0f * kCardMargin)};
    return p;
}

// Slot `i` of the board's rows.
Place rowPlace(std::int32_t i) {
    return P::fromTop(kRowX, kFirstRowDown + (kRowHeight + kRowGap) * static_cast<float>(i),
                      {kRowWidth, kRowHeight});
}

// A row of the board: place, name and score, the whole row a "Watch".
BoardView::RowView boardRow(UiBuilder& ui, GameObject& board, const std::string& name, std::int32_t slot,
                            engine::Ref<engine::Button>& watch) {
    BoardView::RowView row;
    GameObject& r = ui.element(name, board, {0.5f, 1.0f}, {kRowWidth, kRowHeight});
    rowPlace(slot).applyTo(*r.getComponent<engine::RectTransform>());
    row.root = r;
    row.back = ui.card(r, Color::clear, 22.0f);
    auto& button = r.addComponent<engine::Button>();
    watch = button;
    row.watch = button;
    const auto text = [&](const char* part, float x, float width, float anchorX, TextAnchor align, bool bold,
                          Color colour, const char* id = nullptr) {
        engine::Text& t = ui.label(part, r, {anchorX, 0.5f}, {width, kRowHeight - 8.0f},
                                   id != nullptr ? id : "", SceneStyle::kLeastTextSize, colour, bold);
        auto* rect = t.gameObject().getComponent<engine::RectTransform>();
        rect->pivot = {anchorX, 0.5f};
        rect->anchoredPosition = {x, 0.0f};
        t.alignment = align;
        t.wrap = false;
        return engine::Ref<engine::Text>(t);
    };
    // Rank | name (two lines when long) | score | "Watch".
    row.rank = text("Rank", 10.0f, 110.0f, 0.0f, TextAnchor::MiddleRight, true, SceneStyle::kText);
    row.name = text("Name", 140.0f, kRowWidth - 140.0f - 355.0f, 0.0f, TextAnchor::MiddleLeft, false,
                    SceneStyle::kText);
    row.name->wrap = true;
    row.score = text("Score", -215.0f, 125.0f, 1.0f, TextAnchor::MiddleRight, true, SceneStyle::kText);
    row.watchLabel = text("WatchLabel", -15.0f, 180.0f, 1.0f, TextAnchor::MiddleCenter, true,
                          SceneStyle::kAccent, "watch");
    r.setActive(false);
    return row;
}

} // namespace

ScoresScreen ScoresScreen::build(UiBuilder& ui, GameObject& overlay) {
    ScoresScreen s;
    UiElement& screen = ui.screen("ScoreScreen", overlay);
    GameObject& cardObject =
        ui.slidingCard("Card", screen, {0.5f, 0.5f}, {kCardWidth, 1000.0f}, {0.0f, 1.0f});
    ui.place(cardObject, card(kCardWidth), card(kCardWidthWide));
    ScreenParts::restBelowBanner(cardObject);
    // Clear of a notch as well: the banner sits below one.
    cardObject.getComponent<engine::RectTransform>()->keepInSafeArea = true;
    GameObject& c = cardObject;
    const auto label = [&](const char* name, const Place& portrait, const Place& landscape, const char* locID,
                           float size, Color colour, bool bold = false) -> engine::Text& {
        engine::Text& t = ui.label(name, c, {0.5f, 1.0f}, portrait.size, locID, size, colour, bold);
        ui.place(t.gameObject(), portrait, landscape);
        return t;
    };
    const auto button = [&](const char* name, const Place& portrait, const Place& landscape,
                            const char* locID, Color tint, float font = 0.0f) -> engine::Button& {
        return ui.placedButton(name, c, portrait, landscape, locID, tint, Shape::Medium, {0.0f, 1.0f}, font);
    };

    // The player's part. Portrait, from the top: Back, the title and "Watch
    // best run"; the name, the best and Send; why Send waits; the tabs.
    // Landscape, on the left: Back and the title; the name; the best; Send
    // and "Watch best run"; why Send waits; the tabs. The board takes the rest.
    s.backButton = button("BackButton", P::fromTop(-400, 16, {200, kTap}), P::fromTop(-800, 20, {200, kTap}),
                          "back", SceneStyle::kCancel);
    label("Title", P::fromTop(-135, 16, {310, kTap}), P::fromTop(-415, 20, {550, kTap}), "scores",
          SceneStyle::kHeadingSize, SceneStyle::kText, true);
    s.watchBestButton = button("WatchBestButton", P::fromTop(270, 16, {460, kTap}),
                               P::fromTop(-520, 406, {760, kTap}), "watch_best", SceneStyle::kNeutral);
    s.watchBestButton->interactable = false; // until a best run is kept
    s.nameButton = button("NameButton", P::fromTop(-310, 188, {380, kTap}),
                          P::fromTop(-700, 164, {400, kTap}), "", SceneStyle::kNeutral, 50.0f);
    s.nameText = ScreenParts::labelOf(*s.nameButton);
    // A long name takes two lines rather than leaving the button (the
    // button's height for them).
    s.nameText->wrap = true;
    auto* nameRect = s.nameText->gameObject().getComponent<engine::RectTransform>();
    nameRect->sizeDelta.y = -4.0f;
    nameRect->anchoredPosition.y = 0.0f;
    // "Best", or "Today's best" on the Daily tab (two lines in portrait).
    engine::Text& bestLabel =
        label("BestLabel", P::fromTop(0, 150, {200, SceneStyle::kTwoLines}).aligned(TextAnchor::LowerCenter),
              P::fromTop(-715, 304, {370, 90}).aligned(TextAnchor::MiddleRight), "best",
              SceneStyle::kLeastTextSize, SceneStyle::kSoftText);
    s.bestText = label("BestText", P::fromTop(0, 274, {200, 80}).aligned(TextAnchor::MiddleCenter),
                       P::fromTop(-325, 304, {370, 90}).aligned(TextAnchor::MiddleLeft), "", 64.0f,
                       SceneStyle::kText, true);
    s.bestText->text = "0";
    s.sendButton = button("SendButton", P::fromTop(310, 188, {380, kTap}), P::fromTop(-310, 164, {340, kTap}),
                          "send_score", SceneStyle::kConfirm);
    s.sendButton->interactable = false; // until there is a run to send
    const Place hint = P::fromTop(0, 358, {1000, SceneStyle::kOneLine});
    const Place hintWide = P::fromTop(-520, 546, {760, SceneStyle::kTwoLines});
    engine::Text& sentHint = label("SentHint", hint, hintWide, "send_again_hint", SceneStyle::kLeastTextSize,
                                   SceneStyle::kSoftText);
    engine::Text& sendHint =
        label("SendHint", hint, hintWide, "", SceneStyle::kLeastTextSize, SceneStyle::kSoftText);

    const std::array<const char*, 3> tabIds = {"tab_colours", "tab_shapes", "tab_daily"};
    const std::array<const char*, 3> tabNames = {"ColoursTab", "ShapesTab", "DailyTab"};
    for (std::size_t i = 0; i < tabIds.size(); ++i) {
        const float k = static_cast<float>(i) - 1.0f;
        s.tabButtons[i] =
            button(tabNames[i], P::fromTop(340 * k, 430, {320, kTap}),
                   P::fromTop(-520 + 260 * k, 682, {240, kTap}), tabIds[i], SceneStyle::kNeutral);
    }

    // The board: below the tabs in portrait, the right part in landscape.
    GameObject& board =
        ui.placed("Board", c, P::column(0, kBoardWidth, 570, 16), P::column(400, kBoardWidth, 16, 16));
    ui.card(board, Color::fromBytes(20, 24, 46, 230), 30.0f).raycastTarget = false;
    auto& view = board.addComponent<BoardView>();
    // Board-local places, the same in both shapes: the card's layout moves the board.
    UiBuilder inBoard(ui.world(), true, nullptr);
    engine::Text& status =
        inBoard.label("Status", board, {0.5f, 1.0f}, {kBoardWidth - 2 * kBoardPad, kStatusHeight}, "",
                      SceneStyle::kLeastTextSize, SceneStyle::kSoftText);
    P::fromTop(0, kBoardPad, {kBoardWidth - 2 * kBoardPad, kStatusHeight})
        .applyTo(*status.gameObject().getComponent<engine::RectTransform>());
    view.status = status;
    const auto pageButton = [&](const char* name, const char* locID, glm::vec2 slide) -> engine::Button& {
        const Place at = P::fromTop(kPageX, kFirstRowDown, {kPageButton, kPageButton});
        return inBoard.placedButton(name, board, at, at, locID, SceneStyle::kNeutral, Shape::Medium, slide,
                                    60.0f);
    };
    // The next page's button sits level with the last slot of the page (the board moves it).
    s.previousPageButton = pageButton("PreviousPage", "page_previous", {0.0f, 1.0f});
    s.nextPageButton = pageButton("NextPage", "page_next", {0.0f, -1.0f});
    view.previous = s.previousPageButton;
    view.next = s.nextPageButton;
    // As many rows a page as the board has room for, up to the top ten, with
    // a slot for the player's own row after them.
    for (std::int32_t i = 0; i < ScoresModel::kTopRows; ++i) {
        engine::Ref<engine::Button> watch;
        view.rows.push_back(boardRow(inBoard, board, "Row" + std::to_string(i), i, watch));
        s.rowWatchButtons.push_back(watch);
    }
    view.own = boardRow(inBoard, board, "OwnRow", 0, s.ownWatchButton);
    const Place middle = P::centre({0, 40}, {kBoardWidth - 80, 200});
    engine::Text& middleText = inBoard.label("Middle", board, {0.5f, 0.5f}, middle.size, "",
                                             SceneStyle::kBodySize, SceneStyle::kSoftText);
    middle.applyTo(*middleText.gameObject().getComponent<engine::RectTransform>());
    middleText.gameObject().setActive(false);
    view.middle = middleText;
    const Place retry = P::centre({0, -140}, {400, kTap});
    s.retryButton = inBoard.placedButton("RetryButton", board, retry, retry, "try_again",
                                         SceneStyle::kConfirm, Shape::Medium, {0.0f, 1.0f});
    s.retryButton->gameObject().parent()->setActive(false);
    view.retry = s.retryButton;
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
