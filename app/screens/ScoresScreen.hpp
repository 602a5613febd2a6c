#pragma once

#include "app/BoardView.hpp"
#include "app/DailyRun.hpp"
#include "app/MenuKeys.hpp"
#include "app/ReplayController.hpp"
#include "app/ScoresModel.hpp"
#include "app/UiBuilder.hpp"
#include "app/UploadFlow.hpp"
#include "engine/Button.hpp"
#include "engine/GameObject.hpp"
#include "engine/Ref.hpp"
#include "engine/Text.hpp"
#include "ui/Menu2D.hpp"
#include "ui/UiElement.hpp"

#include <array>
#include <vector>

namespace glintway {

// The Scores screen: the player (name, best score, Send, "Watch best run")
// and the leaderboard's boards (tabs, a page of rows with the player's own
// row, each row a button that watches its run; the page's status, "Try again").
//
// Top to bottom in portrait: Back, the title and "Watch best run"; the name,
// the best score and Send (above the name keyboard when it is up); a line
// saying why Send waits; the tabs; the page of the board with its status;
// its rows and the player's own row. In landscape the player's part is on
// the left and the board on the right. Every control a finger wide: a row is
// a button of its own, and the top ten come a page at a time.
class ScoresScreen {
public:
    engine::Ref<UiElement> screen;
    engine::Ref<BoardView> board;
    engine::Ref<engine::Button> backButton;
    engine::Ref<engine::Button> watchBestButton;
    engine::Ref<engine::Button> nameButton;
    engine::Ref<engine::Button> sendButton;
    engine::Ref<engine::Text> nameText;
    engine::Ref<engine::Text> bestText;
    // Colours, Shapes, Daily.
    std::array<engine::Ref<engine::Button>, 3> tabButtons;
    engine::Ref<engine::Button> retryButton;
    engine::Ref<engine::Button> previousPageButton;
    engine::Ref<engine::Button> nextPageButton;
    // The page's rows in order, then the player's own row.
    std::vector<engine::Ref<engine::Button>> rowWatchButtons;
    engine::Ref<engine::Button> ownWatchButton;

    // In the menu canvas `overlay`.
    [[nodiscard]] static ScoresScreen build(UiBuilder& ui, engine::GameObject& overlay);

    // What its controls act on.
    struct Links {
        Menu2D& menu;
        MenuKeys& keys;
        ScoresModel& scores;
        UploadFlow& upload;
        engine::Ref<ReplayController> replay;
        engine::Ref<DailyRun> daily;
    };
    void connect(const Links& links) const;
};

} // namespace glintway
