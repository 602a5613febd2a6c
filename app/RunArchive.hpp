#pragma once

#include "contract/RunRecord.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace glintway {

// The runs kept in the data folder's runs/: the best run of each mode
// ("best-colours.gwr", "best-shapes.gwr") and the last kLastRuns runs
// ("run-<UTC time>-<mode>-<score>.gwr", oldest pruned). Every file is written
// whole to a temporary name, synced and renamed, so a crash mid-write leaves
// the old file; a new run and the pruning of the oldest go in one step, so
// there are never more than kLastRuns. Files are read only when they are
// regular files of at most kMaxFileBytes.
class RunArchive {
public:
    static constexpr std::size_t kLastRuns = 20;
    static constexpr const char* kExtension = ".gwr";
    static constexpr std::size_t kMaxFileBytes = RunRecord::kMaxBytes * 2;

    explicit RunArchive(std::filesystem::path folder) : folder_(std::move(folder)) {}

    [[nodiscard]] const std::filesystem::path& folder() const noexcept { return folder_; }

    // Keeps a finished run; false, with `error` set, when a file could not be
    // written (what was there before stays).
    [[nodiscard]] bool keep(const RunRecord& record, std::string& error);
    // Keeps a run of the daily run of `date` (YYYY-MM-DD) as that day's best
    // when it beats it: "daily-<date>.gwr", or "daily-<date>-unranked.gwr"
    // for a run on the offline seed. Daily runs stay out of the modes' bests
    // and the last runs: they are sent to their day's board, not another.
    [[nodiscard]] bool keepDaily(const RunRecord& record, const std::string& date, bool ranked,
                                 std::string& error);
    [[nodiscard]] std::optional<RunRecord> bestDaily(const std::string& date, bool ranked) const;
    [[nodiscard]] std::filesystem::path dailyFile(const std::string& date, bool ranked) const;
    // A mode's kept runs, the best and the last ones, best score first
    // (each run once).
    [[nodiscard]] std::vector<std::filesystem::path> runsOf(RunRecord::Mode mode) const;

    // The best run of a mode, if one was kept (a damaged file counts as none).
    [[nodiscard]] std::optional<RunRecord> best(RunRecord::Mode mode) const;
    // The better of the two modes' best runs (colours on a tie).
    [[nodiscard]] std::optional<RunRecord> bestOfAll() const;
    // The last runs, newest first.
    [[nodiscard]] std::vector<std::filesystem::path> lastRuns() const;

    // A record from a file in its binary form or its text form; the error
    // names the file (a record's reason, or the file's: "not_found", "link").
    [[nodiscard]] static Result<RunRecord> read(const std::filesystem::path& file);
    // Writes `bytes` atomically; false with `error` set on failure.
    [[nodiscard]] static bool writeAtomically(const std::filesystem::path& file,
                                              const std::vector<std::uint8_t>& bytes, std::string& error);

    [[nodiscard]] static std::string bestFileName(RunRecord::Mode mode);

private:
    // The record's bytes, with the folder made for them; nothing, with
    // `error` set, when either fails.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> encodeForFolder(const RunRecord& record,
                                                                           std::string& error) const;

    std::filesystem::path folder_;
};

} // namespace glintway
