#pragma once

#include "contract/RunRecord.hpp"
#include "engine/PreferencesStore.hpp"

#include <cstdint>
#include <string>

namespace glintway {

// The best score of each kind of run, as the screens show it: colours,
// shapes (daily runs stay out of both, as the kept runs do) and today's
// daily run. The profile's best ("Gold", "HiScore") stays the best of all.
// A mode's best missing from the preferences (a profile from before they
// were kept apart) is taken from the runs kept on the device.
class ModeBests {
public:
    enum class Kind : std::int32_t { colours = 0, shapes = 1, daily = 2 };

    static constexpr const char* kColoursKey = "BestColours";
    static constexpr const char* kShapesKey = "BestShapes";
    static constexpr const char* kDailyKey = "DailyBest";
    static constexpr const char* kDailyDateKey = "DailyBestDate";

    [[nodiscard]] static Kind of(RunRecord::Mode mode) {
        return mode == RunRecord::Mode::colours ? Kind::colours : Kind::shapes;
    }

    // `runsFolder` (may be empty) holds the kept runs; `today` is the daily's date.
    [[nodiscard]] static std::int32_t get(engine::PreferencesStore& prefs, Kind kind,
                                          const std::string& runsFolder, const std::string& today);
    // Raises the kind's best to `score` when higher; true when it did.
    static bool offer(engine::PreferencesStore& prefs, Kind kind, std::int32_t score,
                      const std::string& runsFolder, const std::string& today);
};

} // namespace glintway
