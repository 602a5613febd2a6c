/*
 * Saves finished runs as files in one folder and finds the best and newest of them again. Saving
 * goes through encodeForFolder(), which makes the folder and the bytes, then through SafeFile,
 * which puts the file in place. Records come back through read(), and the lookups built on it
 * treat a file it refuses as absent. Nothing read is cached, so a lookup sees the folder as it is
 * at that moment.
 */
#include "app/RunArchive.hpp"

#include "engine/SafeFile.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <stdexcept>
#include <string_view>

namespace glintway {

namespace fs = std::filesystem;

namespace {

// A name that sorts by time: run-20261224T123456789Z-colours-012.gwr.
std::string runFileName(const RunRecord& record) {
    const auto now = std::chrono::system_clock::now();
    // Milliseconds are taken once and split below, so the second and its fraction belong to the
    // same instant.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // Zero padding makes the order of the names the order of time, which lastRuns() relies on. The
    // clock is UTC, so a change of time zone cannot reorder runs. The score's width is a minimum:
    // 12 gives "012", 1234 stays whole.
    return fmt::format("run-{:04}{:02}{:02}T{:02}{:02}{:02}{:03}Z-{}-{:03}", utc.tm_year + 1900,
                       utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, ms % 1000,
                       RunRecord::modeName(record.mode), record.score);
}

} // namespace

std::string RunArchive::bestFileName(RunRecord::Mode mode) {
    return std::string("best-") + RunRecord::modeName(mode) + kExtension;
}

bool RunArchive::writeAtomically(const fs::path& file, const std::vector<std::uint8_t>& bytes,
                                 std::string& error) {
    const glintway::Status written = engine::SafeFile::write(
        file.string(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 0600);
    if (!written) {
        error = written.error().message;
    }
    return written.ok();
}

Result<RunRecord> RunArchive::read(const fs::path& file) {
    // Regular files only, of a record's size: a pipe, a link or a device in
    // the runs' folder is refused unread.
    const Result<std::string> bytes = engine::SafeFile::read(file.string(), kMaxFileBytes);
    if (!bytes) {
        return fail(bytes.error());
    }
    const std::string& b = *bytes;
    // The first four bytes choose the decoder. Whatever lacks the mark, an empty file included,
    // goes to the text parser.
    Result<RunRecord> record =
        b.starts_with("GWRR")
            ? RunRecord::decode(std::span(reinterpret_cast<const std::uint8_t*>(b.data()), b.size()))
            : RunRecord::fromText(b);
    if (!record) {
        // The code is passed on unchanged for callers that test it; only the message gains the
        // path.
        return fail(record.error().code, fmt::format("{}: {}", file.string(), record.error().message));
    }
    return record;
}

std::optional<std::vector<std::uint8_t>> RunArchive::encodeForFolder(const RunRecord& record,
                                                                     std::string& error) const {
    // Private and synced into the data folder: a power cut must not lose it.
    if (const glintway::Status made = engine::SafeFile::makeFolder(folder_.string()); !made) {
        error = made.error().message;
        return std::nullopt;
    }
    Result<std::vector<std::uint8_t>> bytes = record.encode();
    if (!bytes) {
        error = fmt::format("the run cannot be recorded: {}", bytes.error().message);
        return std::nullopt;
    }
    return std::move(bytes).value();
}

bool RunArchive::keep(const RunRecord& record, std::string& error) {
    const auto encoded = encodeForFolder(record, error);
    if (!encoded) {
        return false;
    }
    const std::vector<std::uint8_t>& bytes = *encoded;
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::error_code ec;
    std::string name = runFileName(record);
    fs::path file = folder_ / (name + kExtension);
    // Two runs of one mode and score can end in the same millisecond. The second then gets "-2"
    // before the extension, the next "-3", so no kept run is overwritten.
    for (int n = 2; fs::exists(file, ec); ++n) {
        file = folder_ / fmt::format("{}-{}{}", name, n, kExtension);
    }
    bool ok = true;
    // The run is written and synced first; the oldest runs go only then, and
    // the new one takes its place right after: a kill anywhere leaves at most
    // kLastRuns (its temporary is no kept run, and goes at the next start).
    glintway::Result<engine::SafeFile::Staged> staged = engine::SafeFile::stage(file.string(), data, 0600);
    if (staged) {
        const std::vector<fs::path> runs = lastRuns();
        // The list is newest first, so this removes from the twentieth run on and leaves 19, to
        // which the new one is added. With 20 runs kept, only runs[19], the oldest, goes; with 19
        // or fewer, none does.
        for (std::size_t i = kLastRuns - 1; i < runs.size(); ++i) {
            fs::remove(runs[i], ec);
        }
        if (const glintway::Status placed = staged->commit(); !placed) {
            error = placed.error().message;
            ok = false;
        }
    } else {
        error = staged.error().message;
        ok = false;
    }
    // The earlier run keeps a tie.
    const std::optional<RunRecord> previous = best(record.mode);
    if (!previous || record.score > previous->score) {
        std::string bestError;
        // The best is tried even when the run's own file failed, as the two are separate copies.
        // Its message goes to a string of its own so that the first failure is the one reported.
        if (!writeAtomically(folder_ / bestFileName(record.mode), bytes, bestError)) {
            error = error.empty() ? bestError : error;
            ok = false;
        }
    }
    return ok;
}

fs::path RunArchive::dailyFile(const std::string& date, bool ranked) const {
    return folder_ / fmt::format("daily-{}{}{}", date, ranked ? "" : "-unranked", kExtension);
}

bool RunArchive::keepDaily(const RunRecord& record, const std::string& date, bool ranked,
                           std::string& error) {
    const auto bytes = encodeForFolder(record, error);
    if (!bytes) {
        return false;
    }
    // The earlier run keeps a tie, as on the board.
    const std::optional<RunRecord> previous = bestDaily(date, ranked);
    if (previous && record.score <= previous->score) {
        // A run that does not beat the day's best counts as success: there is nothing to write,
        // and RunKeeper would log false as a run not kept. With 40 kept, another 40 changes
        // nothing.
        return true;
    }
    return writeAtomically(dailyFile(date, ranked), *bytes, error);
}

std::optional<RunRecord> RunArchive::bestDaily(const std::string& date, bool ranked) const {
    // A missing file and a damaged one both give nothing here, so the next run of that day takes
    // the place of either.
    Result<RunRecord> r = read(dailyFile(date, ranked));
    if (!r) {
        return std::nullopt;
    }
    return std::move(r).value();
}

std::vector<fs::path> RunArchive::runsOf(RunRecord::Mode mode) const {
    struct Kept {
        fs::path file;
        RunRecord record;
    };
    std::vector<Kept> kept;
    std::vector<fs::path> files = lastRuns();
    // The best's file goes first so that, when the same run is also among the last ones, the path
    // returned is the best's, which pruning does not remove.
    files.insert(files.begin(), folder_ / bestFileName(mode));
    for (const fs::path& file : files) {
        Result<RunRecord> r = read(file);
        if (!r) {
            continue; // a damaged or missing file is no run
        }
        // Whole records are compared, not names, because keep() writes a new best under two names.
        const bool seen =
            std::any_of(kept.begin(), kept.end(), [&](const Kept& k) { return k.record == *r; });
        if (r->mode == mode && !seen) {
            kept.push_back({file, std::move(r).value()});
        }
    }
    // Stable, so equal scores stay in the order read: the best's file, then newer runs before
    // older ones.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Kept& a, const Kept& b) { return a.record.score > b.record.score; });
    std::vector<fs::path> out;
    out.reserve(kept.size());
    for (const Kept& k : kept) {
        out.push_back(k.file);
    }
    return out;
}

std::optional<RunRecord> RunArchive::best(RunRecord::Mode mode) const {
    Result<RunRecord> r = read(folder_ / bestFileName(mode));
    // The mode inside the record must agree with the file's name, so a shapes run under the
    // colours name is not taken for a colours best.
    if (!r || r->mode != mode) {
        return std::nullopt;
    }
    return std::move(r).value();
}

std::optional<RunRecord> RunArchive::bestOfAll() const {
    std::optional<RunRecord> colours = best(RunRecord::Mode::colours);
    std::optional<RunRecord> shapes = best(RunRecord::Mode::shapes);
    // With 30 and 30 colours wins; with no colours run the result is whatever shapes holds, which
    // may be nothing.
    if (colours && (!shapes || colours->score >= shapes->score)) {
        return colours;
    }
    return shapes;
}

std::vector<fs::path> RunArchive::lastRuns() const {
    std::vector<fs::path> runs;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The prefix keeps the bests and the daily files out of the list, and so out of the
        // pruning in keep().
        if (name.starts_with("run-") && name.ends_with(kExtension) && it->is_regular_file(ec)) {
            runs.push_back(it->path());
        }
    }
    // Descending names mean newest first. keep() deletes from the tail of this list, so turning
    // the order round would delete the newest runs.
    std::sort(runs.begin(), runs.end(), [](const fs::path& a, const fs::path& b) { return a > b; });
    return runs;
}

} // namespace glintway
