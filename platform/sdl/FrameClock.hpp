#pragma once

#include <cstdint>

namespace engine {

// Frame times from SDL's performance counter, with an optional cap that
// sleeps out the rest of a frame (used when vsync is off or does not pace).
class FrameClock {
public:
    FrameClock();

    // Seconds since the previous call (1/60 on the first), after waiting for the cap.
    double nextFrame();
    // Sleeps out the cap now; returns the counter when done. Called before a
    // frame's input is read, so the input is not a frame old.
    std::uint64_t waitForCap() const;
    [[nodiscard]] double sinceStart() const;

    // 0: uncapped.
    void setCap(double hertz) { capSeconds_ = hertz > 0.0 ? 1.0 / hertz : 0.0; }
    [[nodiscard]] double capHertz() const { return capSeconds_ > 0.0 ? 1.0 / capSeconds_ : 0.0; }

    // With vsync on, whether frames keep coming far faster than the display
    // rate (a driver that ignores the swap interval); then a cap is needed.
    [[nodiscard]] bool vsyncIneffective(double displayHertz);

private:
    [[nodiscard]] double seconds(std::uint64_t ticks) const;

    std::uint64_t frequency_;
    std::uint64_t start_;
    std::uint64_t last_ = 0;
    double capSeconds_ = 0.0;
    double lastFrame_ = 0.0;
    int fastFrames_ = 0;
};

} // namespace engine
