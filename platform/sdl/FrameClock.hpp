#pragma once

#include <cstdint>
#include <functional>

namespace engine {

// Frame times from SDL's performance counter, with an optional cap that
// sleeps out the rest of a frame (used when vsync is off or does not pace).
// Each frame's deadline is the previous deadline plus the period, not the
// end of the previous wait plus the period: a frame that ran or woke late is
// made up by the next one, so a cap of N gives N frames a second (waking
// late from every sleep would otherwise lose a little each frame). A stall
// of more than a period starts the count again instead of rushing.
class FrameClock {
public:
    // The machine's clock: a counter, its ticks per second, and a sleep.
    struct Source {
        std::function<std::uint64_t()> counter;
        std::uint64_t frequency = 1;
        std::function<void(double seconds)> sleep;
    };

    FrameClock();
    explicit FrameClock(Source source);

    // Seconds since the previous call (1/60 on the first), after waiting
    // for the cap when this frame has not waited yet.
    double nextFrame();
    // Sleeps until this frame's deadline; once per frame (later calls until
    // nextFrame() return at once). Called before a frame's input is read,
    // so the input is not a frame old. Returns the counter when done.
    std::uint64_t waitForCap();
    [[nodiscard]] double sinceStart() const;

    // 0: uncapped. The count of deadlines starts again.
    void setCap(double hertz);
    [[nodiscard]] double capHertz() const { return capSeconds_ > 0.0 ? 1.0 / capSeconds_ : 0.0; }

    // With vsync on, whether frames keep coming far faster than the display
    // rate (a driver that ignores the swap interval); then a cap is needed.
    [[nodiscard]] bool vsyncIneffective(double displayHertz);

private:
    [[nodiscard]] double seconds(std::uint64_t ticks) const;
    [[nodiscard]] std::uint64_t ticks(double seconds) const;

    Source source_;
    std::uint64_t start_;
    std::uint64_t last_ = 0;
    std::uint64_t deadline_ = 0; // 0: none yet
    bool waited_ = false;        // this frame's wait is done
    double capSeconds_ = 0.0;
    double lastFrame_ = 0.0;
    int fastFrames_ = 0;
};

} // namespace engine
