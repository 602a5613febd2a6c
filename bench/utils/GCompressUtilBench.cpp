/*
 * Measures gzip packing and unpacking by GCompressUtil against direct zlib calls, all over the
 * same 1 MiB of generated text. The decompression cases pack their input before the timed loop, so
 * packing never counts towards their figures. The single-sided benchmarks report a rate in
 * plain-text bytes, and the compressing ones add the packed size ratio. The two comparing
 * benchmarks instead take their own clock readings around each side within one pass, add them up
 * and hand the sums to a shared reporting helper.
 */
#include "utils/GCompressUtil.hpp"

#include <benchmark/benchmark.h>
#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr std::size_t textSize = 1 << 20;

// 1 MiB shaped like the game's string tables: ids, English sentences, numbers,
// punctuation and CJK text, tab-separated, one entry per line.
const Bytes& mixedText() {
    // Built by the first caller and kept until the program ends, so the returned reference stays
    // valid. Each benchmark asks for the text before its loop starts, which keeps the building out
    // of the timings.
    static const Bytes text = [] {
        static const char* const words[] = {
            "the",      "score",  "gate",  "tile", "run",   "colour", "shape", "player", "best",   "games",
            "played",   "send",   "share", "rate", "later", "never",  "menu",  "quit",   "again",  "track",
            "cube",     "sphere", "tetra", "red",  "green", "blue",   "tap",   "to",     "change", "your",
            "new",      "record", "!",     "?",    ",",     ".",      "%s",    "{0}",    "最高分", "游戏",
            "再来一次", "分享",   "分數",  "遊戲", "Größe", "naïve",  "café",  "über"};
        // The fixed seed gives the same text on every run, so size ratios can be compared between
        // runs. Plain % is used because the standard fixes the output of mt19937 but not that of
        // its distributions.
        std::mt19937 gen(2024);
        std::string s;
        // The loop tests the size only between lines, so the last line may run past textSize. A
        // line takes at most 199 bytes (14 words of up to 12 bytes and a space, plus id, number
        // and separators), so the extra 256 avoid a reallocation.
        s.reserve(textSize + 256);
        for (std::uint32_t line = 0; s.size() < textSize; ++line) {
            s += "str_" + std::to_string(line) + '\t';
            // 3 to 14 words a line.
            const auto count = 3 + gen() % 12;
            for (std::uint32_t i = 0; i < count; ++i) {
                s += words[gen() % std::size(words)];
                s += ' ';
            }
            s += '\t' + std::to_string(gen() % 100000) + '\n';
        }
        // Cuts the overrun to exactly 1,048,576 bytes. The cut may fall inside a multi-byte
        // character, which is harmless because the compressors see only bytes.
        s.resize(textSize);
        return Bytes(s.begin(), s.end());
    }();
    return text;
}

Bytes zlibCompress(const Bytes& in) {
    // compressBound gives the worst-case packed size, so compress2 cannot run out of room. The
    // variable goes in as the capacity and comes back as the length written, which the resize
    // below relies on.
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), Z_DEFAULT_COMPRESSION) !=
        Z_OK) {
        throw std::runtime_error("compress2 failed");
    }
    out.resize(size);
    return out;
}

void zlibUncompress(const Bytes& in, Bytes& out) {
    // The caller must size `out` to the exact plain length beforehand. Longer data makes
    // uncompress fail, and shorter data is caught by comparing the returned size.
    uLongf size = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &size, in.data(), static_cast<uLong>(in.size())) != Z_OK ||
        size != out.size()) {
        throw std::runtime_error("uncompress failed");
    }
}

// Counts units of 2^20 bytes: 1,048,576 bytes in 0.01 s gives 100.
double megabytesPerSecond(std::size_t bytes, Clock::duration d) {
    return static_cast<double>(bytes) / (1 << 20) / std::chrono::duration<double>(d).count();
}

void BM_Compress(benchmark::State& state) {
    const Bytes& text = mixedText();
    std::size_t packed = 0;
    for (auto _ : state) {
        const Bytes out = glintway::GCompressUtil::Compress(text);
        packed = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    // Counts plain bytes, not packed ones, here and in the decompression benchmarks, so rates in
    // both directions share one scale.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    // Packed size over plain size, so 0.25 means a quarter of the original. The last pass stands
    // for all, since the input never changes.
    state.counters["size_ratio"] = static_cast<double>(packed) / static_cast<double>(text.size());
}
BENCHMARK(BM_Compress)->Unit(benchmark::kMillisecond);

void BM_ZlibCompress2(benchmark::State& state) {
    const Bytes& text = mixedText();
    std::size_t packed = 0;
    for (auto _ : state) {
        const Bytes out = zlibCompress(text);
        packed = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["size_ratio"] = static_cast<double>(packed) / static_cast<double>(text.size());
}
BENCHMARK(BM_ZlibCompress2)->Unit(benchmark::kMillisecond);

void BM_DecompressBytes(benchmark::State& state) {
    const Bytes& text = mixedText();
    const Bytes packed = glintway::GCompressUtil::Compress(text);
    for (auto _ : state) {
        const Bytes out = glintway::GCompressUtil::DecompressBytes(packed);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecompressBytes)->Unit(benchmark::kMillisecond);

// The output buffer is allocated once, outside the loop: the fastest form raw
// zlib allows, so the comparison is a strict one.
void BM_ZlibUncompress(benchmark::State& state) {
    const Bytes& text = mixedText();
    const Bytes packed = zlibCompress(text);
    // Must have the full plain size, because zlibUncompress takes its expected length from
    // out.size().
    Bytes out(text.size());
    for (auto _ : state) {
        zlibUncompress(packed, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);

// Raw zlib inflating the gzip member 4096 bytes per call, as DecompressBytes
// does: separates zlib's own cost of small output steps (back-references then
// come from its window) from anything the wrapper adds.
void BM_ZlibInflate4KiBSteps(benchmark::State& state) {
    const Bytes& text = mixedText();
    const Bytes packed = glintway::GCompressUtil::Compress(text);
    Bytes out(text.size());
    for (auto _ : state) {
        // Zeroed allocator fields make zlib use its default malloc and free.
        z_stream zs{};
        // 15 selects the full 32 KiB window, and adding 16 makes zlib expect a gzip header and
        // trailer instead of its own.
        inflateInit2(&zs, 15 + 16);
        zs.next_in = packed.data();
        zs.avail_in = static_cast<uInt>(packed.size());
        int rc = Z_OK;
        // Any code but Z_OK ends the loop. A stream that can make no more progress returns
        // Z_BUF_ERROR, so a truncated one cannot spin here.
        while (rc == Z_OK) {
            zs.next_out = out.data() + zs.total_out;
            // total_out doubles as the write position, and the min keeps the last step inside the
            // buffer. For 1 MiB that is 256 full steps; if the end of the stream is still unread
            // then, one more call with no output room finishes it.
            zs.avail_out = static_cast<uInt>(std::min<std::size_t>(4096, out.size() - zs.total_out));
            rc = inflate(&zs, Z_NO_FLUSH);
        }
        // Comes before the result check so that the zlib state is freed on the failing path too.
        inflateEnd(&zs);
        if (rc != Z_STREAM_END) {
            state.SkipWithError("inflate failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ZlibInflate4KiBSteps)->Unit(benchmark::kMillisecond);

// Both sides timed alternately in the same loop, so clock drift and cache
// state affect them alike. time_ratio = ours / raw zlib (lower is better).
// Throughput of both sides over `bytes` a pass, and ours over raw zlib.
void reportVersusZlib(benchmark::State& state, std::size_t bytes, Clock::duration ours, Clock::duration raw) {
    const auto total = static_cast<std::size_t>(state.iterations()) * bytes;
    state.counters["gzip_MBps"] = megabytesPerSecond(total, ours);
    state.counters["zlib_MBps"] = megabytesPerSecond(total, raw);
    // Dividing two durations gives a plain number: 3 s against 2 s is 1.5.
    state.counters["time_ratio"] = std::chrono::duration<double>(ours) / std::chrono::duration<double>(raw);
}

void BM_CompressVersusZlib(benchmark::State& state) {
    const Bytes& text = mixedText();
    Clock::duration ours{};
    Clock::duration raw{};
    for (auto _ : state) {
        // The middle reading t1 ends one side and starts the other. Both results are freed at the
        // end of the pass, after t2, so releasing them counts for neither side.
        auto t0 = Clock::now();
        const Bytes a = glintway::GCompressUtil::Compress(text);
        auto t1 = Clock::now();
        const Bytes b = zlibCompress(text);
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
        ours += t1 - t0;
        raw += t2 - t1;
    }
    reportVersusZlib(state, text.size(), ours, raw);
}
BENCHMARK(BM_CompressVersusZlib)->Unit(benchmark::kMillisecond);

void BM_DecompressVersusZlib(benchmark::State& state) {
    const Bytes& text = mixedText();
    const Bytes gz = glintway::GCompressUtil::Compress(text);
    const Bytes z = zlibCompress(text);
    Bytes out(text.size());
    Clock::duration ours{};
    Clock::duration raw{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        // This side allocates its result in every pass while zlib writes into the reused `out`, so
        // the ratio includes the cost of that allocation.
        const Bytes a = glintway::GCompressUtil::DecompressBytes(gz);
        auto t1 = Clock::now();
        zlibUncompress(z, out);
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(out.data());
        ours += t1 - t0;
        raw += t2 - t1;
    }
    reportVersusZlib(state, text.size(), ours, raw);
}
BENCHMARK(BM_DecompressVersusZlib)->Unit(benchmark::kMillisecond);

} // namespace
