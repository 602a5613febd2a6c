#include "utils/GByteBuf.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr std::int32_t valueCount = 10'000'000;

// Writes and reads back valueCount ints; items/s counts values (one write
// plus one read each). Arg: 1 big-endian, 0 little-endian.
void writeThenRead(glintway::GByteBuf& buf, benchmark::State& state) {
    buf.Clear();
    std::uint32_t v = 1;
    for (std::int32_t i = 0; i < valueCount; ++i) {
        buf.WriteInt(static_cast<std::int32_t>(v));
        v = v * 1664525u + 1013904223u;
    }
    std::int64_t sum = 0;
    for (std::int32_t i = 0; i < valueCount; ++i) {
        sum += buf.ReadInt();
    }
    benchmark::DoNotOptimize(sum);
    if (buf.ReadableBytes() != 0) {
        state.SkipWithError("buffer not drained");
    }
}

// The usual case: one buffer reused, its storage already grown.
void BM_WriteReadInt(benchmark::State& state) {
    glintway::GByteBuf buf;
    buf.SetBigEndian(state.range(0) != 0);
    writeThenRead(buf, state);
    for (auto _ : state) {
        writeThenRead(buf, state);
    }
    state.SetItemsProcessed(state.iterations() * valueCount);
}
BENCHMARK(BM_WriteReadInt)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A new 128-byte buffer each time, so every doubling and copy is paid.
void BM_WriteReadIntFreshBuffer(benchmark::State& state) {
    for (auto _ : state) {
        glintway::GByteBuf buf;
        buf.SetBigEndian(state.range(0) != 0);
        writeThenRead(buf, state);
    }
    state.SetItemsProcessed(state.iterations() * valueCount);
}
BENCHMARK(BM_WriteReadIntFreshBuffer)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
