#pragma once

#include <string>
#include <vector>

namespace engine {

// Where the start of the program goes, phase by phase up to the first frame
// shown: each phase's time since the process began, the CPU time used by
// then (every thread) and the resident size, printed with --verbose once the
// first frame is up.
// Marks cost a clock read each and allocate nothing.
class StartupTrace {
public:
    // `phase` names what has just finished; a string that outlives the trace.
    static void mark(const char* phase);
    // One line a phase: "Start: 12 ms (+3, cpu 20 ms, 41 MiB) window and GL context".
    [[nodiscard]] static std::vector<std::string> lines();
    // The lines to the log (info: shown with --verbose), the first time only.
    static void logOnce();
};

} // namespace engine
