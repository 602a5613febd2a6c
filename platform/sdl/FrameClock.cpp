#include "platform/sdl/FrameClock.hpp"

#include <SDL_timer.h>

namespace engine {

FrameClock::FrameClock() : frequency_(SDL_GetPerformanceFrequency()), start_(SDL_GetPerformanceCounter()) {}

double FrameClock::seconds(std::uint64_t ticks) const {
    return static_cast<double>(ticks) / static_cast<double>(frequency_);
}

double FrameClock::sinceStart() const {
    return seconds(SDL_GetPerformanceCounter() - start_);
}

std::uint64_t FrameClock::waitForCap() const {
    std::uint64_t now = SDL_GetPerformanceCounter();
    if (last_ == 0 || capSeconds_ <= 0.0) {
        return now;
    }
    for (;;) {
        const double remaining = capSeconds_ - seconds(now - last_);
        if (remaining <= 0.0) {
            return now;
        }
        // Sleep most of the way, then yield for the last stretch.
        if (remaining > 0.002) {
            SDL_Delay(static_cast<Uint32>((remaining - 0.001) * 1000.0));
        } else {
            SDL_Delay(0);
        }
        now = SDL_GetPerformanceCounter();
    }
}

double FrameClock::nextFrame() {
    const std::uint64_t now = waitForCap();
    if (last_ == 0) {
        last_ = now;
        lastFrame_ = 1.0 / 60.0;
        return lastFrame_;
    }
    lastFrame_ = seconds(now - last_);
    last_ = now;
    return lastFrame_;
}

bool FrameClock::vsyncIneffective(double displayHertz) {
    if (displayHertz <= 0.0) {
        displayHertz = 60.0;
    }
    if (lastFrame_ < 0.5 / displayHertz) {
        ++fastFrames_;
    } else {
        fastFrames_ = 0;
    }
    return fastFrames_ >= 30;
}

} // namespace engine
