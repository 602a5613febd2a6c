/*
 * Finds and raises the best score of each kind of run, asking the preferences first and the kept
 * runs when these have no answer. get() writes nothing; offer() builds on it and stores the
 * result, so a best found among the kept runs reaches the preferences with the next offer.
 */
#include "app/ModeBests.hpp"

#include "app/RunArchive.hpp"

namespace glintway {

namespace {

const char* keyOf(ModeBests::Kind kind) {
    switch (kind) {
    case ModeBests::Kind::colours:
        return ModeBests::kColoursKey;
    case ModeBests::Kind::shapes:
        return ModeBests::kShapesKey;
    case ModeBests::Kind::daily:
        break;
    }
    return ModeBests::kDailyKey;
}

} // namespace

std::int32_t ModeBests::get(engine::PreferencesStore& prefs, Kind kind, const std::string& runsFolder,
                            const std::string& today) {
    if (kind == Kind::daily) {
        if (prefs.getString(kDailyDateKey, "") != today) {
            // A new day: its best comes from its kept run, if any.
            std::int32_t kept = 0;
            if (!runsFolder.empty()) {
                const RunArchive archive(runsFolder);
                // Ranked and unranked daily runs both count: 120 ranked and 150 unranked give 150,
                // and neither gives 0.
                for (const bool ranked : {true, false}) {
                    if (const auto run = archive.bestDaily(today, ranked)) {
                        kept = std::max(kept, run->score);
                    }
                }
            }
            return kept;
        }
        return prefs.getInt(kDailyKey, 0);
    }
    const char* key = keyOf(kind);
    // Asking for the key tells a stored 0 from a missing best; only the latter opens the archive.
    if (prefs.hasKey(key)) {
        return prefs.getInt(key, 0);
    }
    std::int32_t kept = 0;
    if (!runsFolder.empty()) {
        const auto mode = kind == Kind::colours ? RunRecord::Mode::colours : RunRecord::Mode::shapes;
        if (const auto run = RunArchive(runsFolder).best(mode)) {
            kept = run->score;
        }
    }
    return kept;
}

bool ModeBests::offer(engine::PreferencesStore& prefs, Kind kind, std::int32_t score,
                      const std::string& runsFolder, const std::string& today) {
    // Read before the date is written: with today's date already stored, get() would take an
    // earlier day's best for today's.
    const std::int32_t best = get(prefs, kind, runsFolder, today);
    if (kind == Kind::daily) {
        prefs.setString(kDailyDateKey, today);
    }
    const std::int32_t kept = std::max(best, score);
    prefs.setInt(keyOf(kind), kept);
    // An equal score is no new best: 40 offered against 40 returns false.
    return score > best;
}

} // namespace glintway
