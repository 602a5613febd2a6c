#include "platform/sdl/StartupTrace.hpp"

#include "engine/Log.hpp"

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <ctime>

#ifdef __linux__
#include <unistd.h>
#endif

namespace engine {

namespace {

double seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Seconds from the process's start (its exec) to `bootSeconds`, from the
// kernel's record of when it started (in clock ticks, a hundredth of a
// second here); 0 where there is no such record.
double sinceExec(double bootSeconds) {
#ifdef __linux__
    std::FILE* f = std::fopen("/proc/self/stat", "r");
    if (f == nullptr) {
        return 0.0;
    }
    char buffer[1024] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = '\0';
    // The fields after the command name, which may hold spaces, in brackets.
    const char* p = nullptr;
    for (const char* c = buffer; *c != '\0'; ++c) {
        if (*c == ')') {
            p = c + 1;
        }
    }
    unsigned long long start = 0;
    // State is field 3; the start time field 22.
    if (p == nullptr ||
        std::sscanf(p,
                    " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d "
                    "%*d %llu",
                    &start) != 1) {
        return 0.0;
    }
    const long hz = sysconf(_SC_CLK_TCK);
    return hz > 0 ? bootSeconds - static_cast<double>(start) / static_cast<double>(hz) : 0.0;
#else
    (void)bootSeconds;
    return 0.0;
#endif
}

// Resident MiB of this process now; 0 where it cannot be read.
double residentMiB() {
#ifdef __linux__
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) {
        return 0.0;
    }
    long pages = 0;
    long resident = 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
        resident = 0;
    }
    std::fclose(f);
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
#else
    return 0.0;
#endif
}

struct Mark {
    const char* phase;
    double at;  // steady seconds
    double cpu; // process CPU seconds
    double mib; // resident
};

struct Trace {
    Trace() {
#ifdef CLOCK_BOOTTIME
        const double boot = seconds(CLOCK_BOOTTIME);
#else
        const double boot = 0.0;
#endif
        origin = seconds(CLOCK_MONOTONIC) - sinceExec(boot);
        add("program loaded");
    }
    void add(const char* phase) {
        const int i = count.fetch_add(1);
        if (i < static_cast<int>(marks.size())) {
            marks[static_cast<std::size_t>(i)] = {phase, seconds(CLOCK_MONOTONIC),
                                                  seconds(CLOCK_PROCESS_CPUTIME_ID), residentMiB()};
        }
    }
    double origin = 0.0;
    std::array<Mark, 32> marks{};
    std::atomic<int> count{0};
    std::atomic<bool> logged{false};
};

Trace& trace() {
    static Trace t;
    return t;
}

// Taken as the program loads, before main().
[[maybe_unused]] const Trace& gLoaded = trace();

} // namespace

void StartupTrace::mark(const char* phase) {
    trace().add(phase);
}

std::vector<std::string> StartupTrace::lines() {
    const Trace& t = trace();
    const int n = std::min(t.count.load(), static_cast<int>(t.marks.size()));
    std::vector<std::string> out;
    double last = t.origin;
    for (int i = 0; i < n; ++i) {
        const Mark& m = t.marks[static_cast<std::size_t>(i)];
        out.push_back(fmt::format("Start: {:.0f} ms (+{:.0f}, cpu {:.0f} ms, {:.0f} MiB) {}",
                                  (m.at - t.origin) * 1000.0, (m.at - last) * 1000.0, m.cpu * 1000.0, m.mib,
                                  m.phase));
        last = m.at;
    }
    return out;
}

void StartupTrace::logOnce() {
    if (trace().logged.exchange(true)) {
        return;
    }
    for (const std::string& line : lines()) {
        log(line);
    }
}

} // namespace engine
