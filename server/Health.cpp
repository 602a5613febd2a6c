/*
 * Probes the store and the workers on a background thread and keeps the last result for readers.
 * The constructor makes the first probe itself, then loop() repeats it after each interval or when
 * probeNow() asks. One mutex guards the state, the counters and the flags; wake_ rouses the loop,
 * and changed_ tells waiters that a new result is in.
 */
#include "server/Health.hpp"

#include "server/ServerLog.hpp"

#include <fmt/format.h>

namespace glintway::server {

Health::Health(Store& store, const VerifierPool& verifier, const WorkQueue& storeWork,
               std::chrono::milliseconds interval)
    : store_(store), verifier_(verifier), storeWork_(storeWork), interval_(interval) {
    // Ready or not from the start: the first probe is made before serving.
    state_ = probe();
    state_.probes = 1;
    // started_ counts probes begun and state_.probes those finished; the constructor's own probe
    // is number 1 in both.
    started_ = 1;
    thread_ = std::thread([this] { loop(); });
}

Health::~Health() {
    {
        // The flag is set under the mutex, so the loop cannot miss it between testing it and
        // falling asleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

Health::State Health::probe() {
    State s;
    s.store = store_.probe();
    s.workers = verifier_.alive() && storeWork_.alive();
    s.checked = std::chrono::steady_clock::now();
    s.ready = s.store.ready() && s.workers;
    // The store's trouble is named first; lost workers are named only when the store is well.
    if (!s.store.ready()) {
        s.why = s.store.why.empty() ? "the database is not ready" : s.store.why;
    } else if (!s.workers) {
        s.why = "a worker thread is gone";
    }
    return s;
}

void Health::loop() {
    std::unique_lock lock(mutex_);
    bool wasReady = state_.ready;
    if (!wasReady) {
        ServerLog::error(fmt::format("not ready: {}", state_.why));
    }
    for (;;) {
        wake_.wait_for(lock, interval_, [&] { return stopping_ || wanted_; });
        if (stopping_) {
            return;
        }
        ++started_;
        wanted_ = false;
        // The probe may be slow, so it runs unlocked and state() can answer meanwhile from the
        // last result.
        lock.unlock();
        State s = probe();
        // Error lines left out are counted once a probe.
        ServerLog::flush();
        if (s.ready != wasReady) {
            if (s.ready) {
                ServerLog::info("ready: the database answers and takes writes");
            } else {
                ServerLog::error(fmt::format("not ready: {}", s.why));
            }
            wasReady = s.ready;
        }
        lock.lock();
        s.probes = state_.probes + 1;
        state_ = std::move(s);
        changed_.notify_all();
    }
}

Health::State Health::state() const {
    std::lock_guard lock(mutex_);
    State s = state_;
    const auto age = std::chrono::steady_clock::now() - s.checked;
    // With the default interval of 1000 ms, a result older than 3 s turns not ready, even if that
    // probe went well.
    if (s.probes > 0 && age > 3 * interval_) {
        s.ready = false;
        s.why = fmt::format("the database has not answered a probe for {} s",
                            std::chrono::duration_cast<std::chrono::seconds>(age).count());
    }
    return s;
}

Health::State Health::probeNow() {
    std::unique_lock lock(mutex_);
    // A probe under way may have read the database before this call.
    const std::uint64_t target = started_ + 1;
    // If the loop is in the middle of a probe, the wish stays set, and the next probe follows
    // without waiting out the interval.
    wanted_ = true;
    wake_.notify_all();
    // While probe 5 runs, started_ is 5 and the target 6, so the result of probe 5 does not end
    // the wait.
    changed_.wait(lock, [&] { return stopping_ || state_.probes >= target; });
    return state_;
}

bool Health::waitFor(bool ready, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return state_.probes > 0 && state_.ready == ready; });
}

} // namespace glintway::server
