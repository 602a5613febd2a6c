#pragma once

#include "contract/RunRecord.hpp"
#include "engine/Button.hpp"
#include "engine/Component.hpp"
#include "engine/GameObject.hpp"
#include "engine/Ref.hpp"
#include "engine/Text.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace glintway {

class BoardView;
class ScoresModel;

// Plays a recorded run back in the game's own scene, with the run's HUD and
// a line that says whose run it is (name, score, board) and how to leave. A
// tap or Escape during it leaves; at its end a panel shows its score with
// Watch again, Back and, for a run on the server, "Share this run". Leaving
// goes back where the player came from: the Scores screen on the same tab
// and page, or the menu (or out of the game when it was started for the
// replay alone).
class ReplayController : public engine::Component {
public:
    struct WatchInfo {
        enum class From : std::int32_t { menu, scores };
        std::string name;
        std::int32_t score = 0;
        // The board's name as shown ("Colours", "Daily 2027-01-02").
        std::string board;
        From from = From::menu;
        // The Scores screen's tab (a ScoresModel::Tab) and page to go back to.
        std::int32_t tab = 0;
        // -1: the page the board shows now.
        std::int32_t page = -1;
        // The run's id on the server; empty for a run of this device.
        std::string runId;
    };

    // The "Replay" label, shown while a record plays (the run alone's sign).
    engine::Ref<engine::GameObject> tag;
    // The full scene's: the watch line, the leave hint and the end panel.
    engine::Ref<engine::Text> watchLine;
    engine::Ref<engine::Text> leaveHint;
    engine::Ref<engine::GameObject> panel;
    engine::Ref<engine::Text> nameText;
    engine::Ref<engine::Text> boardText;
    engine::Ref<engine::Text> scoreText;
    engine::Ref<engine::Text> backLabel;
    engine::Ref<engine::GameObject> shareButton;
    // Where "Back to scores" returns.
    engine::Ref<ScoresModel> scores;
    engine::Ref<BoardView> board;
    // The run archive's folder ("Watch best run"); empty: none.
    std::string runsFolder;
    // Where a run's link points: "https://SERVER" (its page is /watch/RUN_ID).
    std::string linkBase;
    // `--replay`: leaving the replay ends the game.
    bool quitWhenLeft = false;

    void onFirstFrame() override;
    void onFrame() override;

    void Watch(RunRecord record, WatchInfo info);
    void Watch(RunRecord record) { Watch(std::move(record), WatchInfo{}); }
    // The best run kept, of either mode; nothing when none is kept.
    void WatchBest();
    // Whether a best run is kept (looked up at start and after each run).
    [[nodiscard]] bool hasBest() const { return bestKept_; }

    // --- The end panel's buttons ----------------------------------------------
    void WatchAgain();
    void Back();
    void ShareRun();
    // The controller's: the replay's end has been seen.
    void OnReplayOver();

    [[nodiscard]] bool watching() const { return watching_; }
    [[nodiscard]] const WatchInfo& info() const { return info_; }
    // The link of the run being watched; empty for a run of this device.
    [[nodiscard]] std::string runLink() const;
    // What the last share did (for the toast): see engine::ShareSheet.
    [[nodiscard]] std::int32_t shares() const { return shares_; }

private:
    void leave();
    void lookForBest();
    void showPanel(bool shown);
    bool watching_ = false;
    bool bestKept_ = false;
    bool wasInRun_ = false;
    std::optional<RunRecord> record_;
    WatchInfo info_;
    std::int32_t shares_ = 0;
};

} // namespace glintway
