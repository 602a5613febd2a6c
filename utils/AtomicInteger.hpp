#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

namespace glintway {

// 32-bit counter whose read-modify-write operations are atomic across
// threads; arithmetic wraps. Get and Set are plain (relaxed) accesses.
class AtomicInteger {
public:
    AtomicInteger() noexcept = default;
    explicit AtomicInteger(std::int32_t initialValue) noexcept : value(initialValue) {}

    [[nodiscard]] std::int32_t Get() const noexcept { return value.load(std::memory_order_relaxed); }
    void Set(std::int32_t newValue) noexcept { value.store(newValue, std::memory_order_relaxed); }

    // Each returns the value before the change.
    std::int32_t GetAndSet(std::int32_t newValue) {
        return update([newValue](std::int32_t) { return newValue; }).first;
    }
    std::int32_t GetAndIncrement() { return update(plus{1}).first; }
    std::int32_t GetAndDecrement() { return update(plus{-1}).first; }
    std::int32_t GetAndAdd(std::int32_t delta) { return update(plus{delta}).first; }

    // Each returns the value after the change.
    std::int32_t IncrementAndGet() { return update(plus{1}).second; }
    std::int32_t DecrementAndGet() { return update(plus{-1}).second; }
    std::int32_t AddAndGet(std::int32_t delta) { return update(plus{delta}).second; }

    // One attempt: true and `update` stored if the value was `expect`.
    bool CompareAndSet(std::int32_t expect, std::int32_t update) {
        return value.compare_exchange_strong(expect, update, std::memory_order_seq_cst);
    }

    [[nodiscard]] std::string ToString() const { return std::to_string(Get()); }

private:
    // Adds with 32-bit wrap-around, free of signed overflow.
    struct plus {
        std::int32_t delta;
        std::int32_t operator()(std::int32_t c) const {
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(c) +
                                             static_cast<std::uint32_t>(delta));
        }
    };

    // Read, compute, and store only if nobody changed the value meanwhile;
    // otherwise start over. Returns {old, new}.
    template <typename F>
    std::pair<std::int32_t, std::int32_t> update(F compute) {
        for (;;) {
            std::int32_t c = value.load(std::memory_order_relaxed);
            const std::int32_t n = compute(c);
            if (value.compare_exchange_strong(c, n, std::memory_order_seq_cst, std::memory_order_relaxed)) {
                return {c, n};
            }
        }
    }

    std::atomic<std::int32_t> value{0};
};

} // namespace glintway
