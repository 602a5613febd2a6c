/*
 * Plays a recorded run for the player to watch and brings them back to where they came from.
 * Watch() completes the details, fills the texts and starts the playback; from then on onFrame()
 * matches the tag, the watch line and the panel to the game's state and listens for a wish to
 * leave. OnReplayOver() opens the end panel, whose actions need `watching_` to be set. The details
 * and the record stay in `info_` and `record_`, so the run can be watched again and leave() can
 * restore the tab and page.
 */
#include "app/ReplayController.hpp"

#include "app/BoardView.hpp"
#include "app/RunArchive.hpp"
#include "app/ScoresModel.hpp"
#include "app/Texts.hpp"
#include "app/Toasts.hpp"
#include "engine/ShareSheet.hpp"
#include "engine/World.hpp"
#include "game/GameManager.hpp"
#include "services/OvGlobals.hpp"
#include "ui/Menu2D.hpp"
#include "ui/UiElement.hpp"

namespace glintway {

void ReplayController::onFirstFrame() {
    lookForBest();
}

void ReplayController::lookForBest() {
    // The answer is kept in a field, so the archive is not searched on every frame.
    bestKept_ = !runsFolder.empty() && RunArchive(runsFolder).bestOfAll().has_value();
}

void ReplayController::showPanel(bool shown) {
    if (engine::GameObject* p = panel.get(); p != nullptr && p->activeSelf() != shown) {
        p->setActive(shown);
    }
}

void ReplayController::onFrame() {
    GameManager* game = GameManager::instance.get();
    // A run left for the menu goes from `game` to `menu` in one step.
    const bool inRun = game != nullptr && game->gameState == GameManager::GameState::game;
    // True for one frame after a run the player played, because `wasInRun_` still holds the
    // previous frame's state here and is updated just below.
    if (game != nullptr && !inRun && wasInRun_ && !game->isReplaying()) {
        lookForBest(); // the run just kept may be the first best
    }
    wasInRun_ = inRun;
    const bool replaying =
        game != nullptr && game->isReplaying() && game->gameState != GameManager::GameState::menu;
    const bool panelUp = panel && panel->activeSelf();
    // The full scene says whose run it is; the run alone shows its tag.
    const bool line = replaying && watchLine && !panelUp;
    if (engine::GameObject* t = tag.get(); t != nullptr && t->activeSelf() != (replaying && !watchLine)) {
        t->setActive(replaying && !watchLine);
    }
    for (engine::Text* t : {watchLine.get(), leaveHint.get()}) {
        if (t != nullptr && t->gameObject().activeSelf() != line) {
            t->gameObject().setActive(line);
        }
    }
    // A replay not started through Watch() gets the tag or line above, but no end panel.
    if (!watching_ || game == nullptr) {
        showPanel(false);
        return;
    }
    // The game is already out of the replay, so leave() is not called: it would send
    // OnReplayClicked() again and reopen the score screen.
    if (!game->isReplaying()) {
        // Left by other means (the pause overlay's Menu).
        watching_ = false;
        showPanel(false);
        if (quitWhenLeft) {
            world().application().quit();
        }
        return;
    }
    const engine::Input& input = world().input();
    // Unlike the tap below, Escape does not ask for `inRun`, so it also leaves from the end panel.
    // A time scale of 0 means the game is paused.
    if (input.keyWentDown(engine::Key::Escape) && world().timeScale() > 0.0f) {
        leave();
        return;
    }
    // Mid-run a tap leaves (while paused it belongs to the pause overlay);
    // at the end the panel's buttons do.
    if (inRun && world().timeScale() > 0.0f && input.pointerWentDown() && !input.isPointerOverUI()) {
        leave();
    }
}

void ReplayController::Watch(RunRecord record, WatchInfo info) {
    GameManager* game = GameManager::instance.get();
    if (game == nullptr) {
        return;
    }
    if (Menu2D* menu = Menu2D::Instance.get()) {
        if (const UiElement* score = menu->m_Score.get();
            score != nullptr && score->gameObject().activeSelf()) {
            menu->HideScore();
        }
    }
    if (info.name.empty()) {
        info.name = Texts::playerName(OvGlobals::playerName);
    }
    if (info.board.empty()) {
        info.board = Texts::get(record.mode == RunRecord::Mode::colours ? "tab_colours" : "tab_shapes");
    }
    // A score of 0 stands for "not given" and is replaced by the record's; any other score from
    // the caller wins over it.
    if (info.score == 0) {
        info.score = record.score;
    }
    // A negative page means the caller named none, so the board's present page is noted for the
    // way back. WatchAgain() passes the completed details, so the first page noted survives.
    if (info.page < 0) {
        const BoardView* b = board.get();
        info.page = b != nullptr ? b->page() : 0;
    }
    info_ = std::move(info);
    // Copied for WatchAgain() before the record itself is moved into playRecord() below.
    record_ = record;
    if (engine::Text* t = watchLine.get()) {
        t->text = Texts::format("watch_line", {info_.name, std::to_string(info_.score), info_.board});
    }
    if (engine::Text* t = nameText.get()) {
        t->text = info_.name;
    }
    if (engine::Text* t = boardText.get()) {
        t->text = info_.board;
    }
    if (engine::Text* t = scoreText.get()) {
        t->text = std::to_string(info_.score);
    }
    if (engine::Text* t = backLabel.get()) {
        t->text = Texts::get(info_.from == WatchInfo::From::scores ? "back_to_scores" : "back_to_menu");
    }
    if (engine::GameObject* s = shareButton.get()) {
        // runLink() reads `info_`, so this has to follow its assignment. A run without an id, or a
        // game without a link base, offers no share button.
        s->setActive(!runLink().empty());
    }
    showPanel(false);
    game->playRecord(std::move(record));
    watching_ = true;
}

void ReplayController::WatchBest() {
    if (runsFolder.empty()) {
        return;
    }
    if (std::optional<RunRecord> best = RunArchive(runsFolder).bestOfAll()) {
        WatchInfo info;
        info.board = Texts::get("your_best_run");
        // Worked out before Watch() runs, as that hides the score screen this test looks for.
        info.from = Menu2D::Instance && Menu2D::Instance->menuState ==
                                            static_cast<std::int32_t>(Menu2D::MenuType::ScoreMenu)
                        ? WatchInfo::From::scores
                        : WatchInfo::From::menu;
        if (info.from == WatchInfo::From::scores) {
            if (const ScoresModel* m = scores.get()) {
                info.tab = static_cast<std::int32_t>(m->tab());
            }
        }
        Watch(std::move(*best), std::move(info));
    }
}

void ReplayController::OnReplayOver() {
    if (watching_ && panel) {
        showPanel(true);
    }
}

void ReplayController::WatchAgain() {
    if (record_ && watching_) {
        // Watch() takes both by value, so it works on copies while it overwrites `record_` and
        // `info_`.
        Watch(*record_, info_);
    }
}

void ReplayController::Back() {
    if (watching_) {
        leave();
    }
}

std::string ReplayController::runLink() const {
    if (info_.runId.empty() || linkBase.empty()) {
        return "";
    }
    // The base must come without a trailing slash, since one is added here.
    return linkBase + "/watch/" + info_.runId;
}

void ReplayController::ShareRun() {
    const std::string link = runLink();
    if (link.empty()) {
        return;
    }
    // Counts attempts, whatever the outcome.
    ++shares_;
    engine::ShareSheet* sheet = engine::ShareSheet::current();
    // With no share sheet the outcome is `failed`, and the toast then shows the link itself.
    const auto outcome =
        sheet != nullptr ? sheet->share(Texts::get("title"), link) : engine::ShareSheet::Outcome::failed;
    if (Toasts* toasts = world().findObjectOfType<Toasts>()) {
        // Shown without its scheme, which a browser adds: it fits the toast.
        const std::string shown = link.starts_with("https://") ? link.substr(8) : link;
        toasts->show(outcome == engine::ShareSheet::Outcome::shared ? Texts::get("toast_run_shared")
                     : outcome == engine::ShareSheet::Outcome::copied
                         ? Texts::format("toast_run_copied", {shown})
                         : Texts::format("toast_run_link", {shown}));
    }
}

void ReplayController::leave() {
    // Cleared first, so the next onFrame() does not take this for a replay left by other means and
    // quit a second time.
    watching_ = false;
    showPanel(false);
    if (quitWhenLeft) {
        world().application().quit();
        return;
    }
    if (GameManager* game = GameManager::instance.get()) {
        // The game is told before the score screen opens, so that screen does not come up over a
        // replay still in progress.
        game->OnReplayClicked();
    }
    if (info_.from == WatchInfo::From::scores) {
        if (Menu2D* menu = Menu2D::Instance.get()) {
            menu->ShowScore();
        }
        // The tab is put back before the page, because the page noted belongs to that tab's list.
        // A tab already showing is left alone.
        if (ScoresModel* m = scores.get(); m != nullptr && static_cast<std::int32_t>(m->tab()) != info_.tab) {
            m->ShowTab(info_.tab);
        }
        if (BoardView* b = board.get()) {
            b->restorePage(std::max(0, info_.page));
        }
    }
}

} // namespace glintway
