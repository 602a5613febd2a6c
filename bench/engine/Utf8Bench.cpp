// engine::Utf8 on the texts the game lays out and types: a Latin label, a
// Chinese one, and a typed name with broken bytes (the repair path).

#include "engine/Utf8.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const std::string kLatin = "Tap to change colour: match the next gate!";
const std::string kChinese =
    "\xe7\x82\xb9\xe5\x87\xbb\xe6\x94\xb9\xe5\x8f\x98\xe9\xa2\x9c\xe8\x89\xb2\xef\xbc\x8c"
    "\xe5\x8c\xb9\xe9\x85\x8d\xe4\xb8\x8b\xe4\xb8\x80\xe9\x81\x93\xe9\x97\xa8";
const std::string kBroken = "Zo\xc3\xab\xff \xe6\xb5\x8b\xe4\xb8 K\xc0\xafi\xed\xa0\x80m";

void BM_Utf8Decode(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine::Utf8::decode(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_Utf8Decode, latin_label, kLatin);
BENCHMARK_CAPTURE(BM_Utf8Decode, chinese_label, kChinese);
BENCHMARK_CAPTURE(BM_Utf8Decode, broken_name, kBroken);

// What the name keyboard does per key: the cap of 15 characters.
void BM_Utf8Prefix(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine::Utf8::prefix(kChinese, 15));
    }
}
BENCHMARK(BM_Utf8Prefix);

} // namespace
