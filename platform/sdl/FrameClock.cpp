/*
 * Measures the time between frames and can hold them to a capped rate. nextFrame() waits through
 * waitForCap() unless the caller already did so this frame, then clears waited_ for the next one.
 * Time stays in counter ticks and is turned into seconds only for sleeping and for results. The
 * Source supplies counter and sleep, so the pacing does not depend on SDL itself.
 */
#include "platform/sdl/FrameClock.hpp"

#include <SDL_timer.h>

#include <cmath>
#include <utility>

namespace engine {

namespace {

FrameClock::Source sdlClock() {
    FrameClock::Source s;
    s.counter = [] {
        return static_cast<std::uint64_t>(SDL_GetPerformanceCounter());
    };
    s.frequency = SDL_GetPerformanceFrequency();
    s.sleep = [](double seconds) {
        // Sleep most of the way, then yield for the last stretch.
        if (seconds > 0.002) {
            // Stops about a millisecond short, as SDL_Delay may oversleep: with 10.5 ms left it
            // asks for 9, and the loop in waitForCap() sees to the rest.
            SDL_Delay(static_cast<Uint32>((seconds - 0.001) * 1000.0));
        } else {
            SDL_Delay(0);
        }
    };
    return s;
}

} // namespace

FrameClock::FrameClock() : FrameClock(sdlClock()) {}

FrameClock::FrameClock(Source source) : source_(std::move(source)), start_(source_.counter()) {}

double FrameClock::seconds(std::uint64_t t) const {
    return static_cast<double>(t) / static_cast<double>(source_.frequency);
}

std::uint64_t FrameClock::ticks(double s) const {
    return static_cast<std::uint64_t>(std::llround(s * static_cast<double>(source_.frequency)));
}

double FrameClock::sinceStart() const {
    return seconds(source_.counter() - start_);
}

void FrameClock::setCap(double hertz) {
    capSeconds_ = hertz > 0.0 ? 1.0 / hertz : 0.0;
    deadline_ = 0;
}

std::uint64_t FrameClock::waitForCap() {
    std::uint64_t now = source_.counter();
    if (waited_ || capSeconds_ <= 0.0) {
        return now;
    }
    waited_ = true;
    const std::uint64_t period = ticks(capSeconds_);
    if (deadline_ == 0) {
        deadline_ = now + period; // the first frame does not wait
        return now;
    }
    while (now < deadline_) {
        source_.sleep(seconds(deadline_ - now));
        now = source_.counter();
    }
    // With a period of 16 and a deadline of 100, waking at 103 sets the next to 116, only 13 away.
    // Waking at 120 finds 116 already past and sets 136.
    deadline_ += period;
    if (deadline_ <= now) {
        // More than a whole period late (a stall): count again from here.
        deadline_ = now + period;
    }
    return now;
}

double FrameClock::nextFrame() {
    const std::uint64_t now = waitForCap();
    waited_ = false;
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
    // At 60 Hz a frame under 8.3 ms counts as fast. Thirty in a row are needed and one slower
    // frame resets the count, so this is to be called once per frame.
    if (lastFrame_ < 0.5 / displayHertz) {
        ++fastFrames_;
    } else {
        fastFrames_ = 0;
    }
    return fastFrames_ >= 30;
}

} // namespace engine
