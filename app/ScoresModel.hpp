#pragma once

#include "app/DailyRun.hpp"
#include "app/ReplayController.hpp"
#include "contract/RunRecord.hpp"
#include "engine/Component.hpp"
#include "engine/GameObject.hpp"
#include "engine/Ref.hpp"
#include "services/LeaderboardService.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace glintway {

// What the Scores screen shows, whatever draws it: a tab (Colours, Shapes,
// Daily), the board's top rows with the player's own row, or, without a
// server, the player's own runs kept on the device. Loading and failure are
// states of their own.
// Every row can be watched: a board's run is downloaded and replayed, a kept
// run read from its file. It also knows which run the Send button sends.
class ScoresModel : public engine::Component {
public:
    enum class Tab : std::int32_t { colours = 0, shapes = 1, daily = 2 };
    enum class Status : std::int32_t {
        local,   // no server: the player's own runs
        loading, // waiting for the server
        ready,   // the board as the server has it
        failed,  // no board (and no rows): "Try again"
    };
    enum class Watching : std::int32_t { idle, loading, failed };

    static constexpr std::int32_t kTopRows = 10;

    struct Row {
        // Place on the board; for a kept run its place among the player's.
        std::int32_t rank = 0;
        std::string name;
        std::int32_t score = 0;
        // On the server, or in a file of this device.
        std::string runId;
        std::string file;
        bool own = false;
        // A run played without a ticket (marked while a leaderboard is set),
        // or a daily run on the offline seed: it stays on the device.
        bool unranked = false;
    };

    // The run Send sends: a board and the record for it.
    struct ToSend {
        std::string board;
        RunRecord record;
        std::string text;   // the record's text form, as sent
        std::string digest; // LeaderboardClient::digestOf(text)
    };

    engine::Ref<LeaderboardService> leaderboard;
    engine::Ref<ReplayController> replay;
    engine::Ref<DailyRun> daily;
    // The screen whose opening loads the board.
    engine::Ref<engine::GameObject> screen;
    // The run archive's folder; empty: no runs kept.
    std::string runsFolder;

    void onFrame() override;

    // --- The screen's buttons -------------------------------------------
    void ShowColours();
    void ShowShapes();
    void ShowDaily();
    void ShowTab(std::int32_t tab);
    // "Try again", and what opening the screen does.
    void Refresh();
    void WatchRow(std::int32_t index);
    void WatchOwn();

    // --- What to show -----------------------------------------------------
    [[nodiscard]] Tab tab() const { return tab_; }
    [[nodiscard]] Status status() const { return status_; }
    [[nodiscard]] const std::vector<Row>& rows() const { return rows_; }
    // The player's own row when it is not among the rows.
    [[nodiscard]] const std::optional<Row>& ownRow() const { return ownRow_; }
    // Players on the board.
    [[nodiscard]] std::int32_t of() const { return of_; }
    [[nodiscard]] const std::string& board() const { return board_; }
    // The date of the Daily tab's board (YYYY-MM-DD).
    [[nodiscard]] const std::string& dailyDate() const { return dailyDate_; }
    [[nodiscard]] Watching watching() const { return watching_; }
    // Grows whenever the rows are replaced (a view starts at their top).
    [[nodiscard]] std::uint64_t revision() const { return revision_; }
    [[nodiscard]] bool online() const { return leaderboard && leaderboard->online(); }

    // The tab's run to send, if one is kept: the best of the mode played on
    // a ticket, or the day's best ranked daily run. A run played without a
    // ticket is unranked and never sent.
    [[nodiscard]] const std::optional<ToSend>& toSend() const { return toSend_; }
    // The tab's kept runs are all unranked (played without a ticket, or a
    // daily run on the offline seed).
    [[nodiscard]] bool onlyUnranked() const { return onlyUnranked_; }
    // Looks at the kept runs again (after a run, a send).
    void findToSend();

private:
    void load();
    void loadBoard(const std::string& board, std::uint64_t ask);
    void finishIfDone(std::uint64_t ask);
    void fail(std::uint64_t ask);
    [[nodiscard]] std::vector<Row> keptRows() const;
    void watch(const Row& row);
    [[nodiscard]] ReplayController::WatchInfo watchInfo(const Row& row) const;
    [[nodiscard]] std::string dailyBoardName() const;

    Tab tab_ = Tab::colours;
    Status status_ = Status::local;
    std::vector<Row> rows_;
    std::optional<Row> ownRow_;
    std::int32_t of_ = 0;
    std::string board_;
    std::string dailyDate_;
    std::string dailyBoard_;
    Watching watching_ = Watching::idle;
    std::optional<ToSend> toSend_;
    bool onlyUnranked_ = false;

    // Answers of an older load are dropped.
    std::uint64_t ask_ = 0;
    std::uint64_t revision_ = 0;
    std::uint64_t watchAsk_ = 0;
    int waitingFor_ = 0;
    bool boardFailed_ = false;
    std::optional<std::vector<Row>> boardRows_;
    std::optional<Row> aroundRow_;
    bool wasShown_ = false;
    bool wasOver_ = false;
};

} // namespace glintway
