/*
 * Times two things: filling a GTXTStorageLoc from a packed table, and asking a filled one for
 * strings. Filling goes either through TXTFactory, starting from a resource name, or straight
 * through GTXTStorage::ReadTXT, starting from bytes already in memory. Each benchmark first builds
 * an AssetWorld, which stays alive until its loop is over.
 */
#include "engine/World.hpp"
#include "localisation/GTXTPacker.hpp"
#include "localisation/GTXTStorage.hpp"
#include "localisation/GTXTStorageLoc.hpp"
#include "localisation/TXTFactory.hpp"
#include "platform/headless/HeadlessPlatform.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using glintway::GTXTStorageLoc;
using glintway::TXTFactory;

namespace {

// A world over the build's assets, as the game has at start-up.
struct AssetWorld {
    AssetWorld() : platform(1.0 / 60.0) {
        engine::WorldOptions options;
        options.paths.assetsPath = GLINTWAY_BENCH_ASSET_DIR;
        options.paths.persistentDataPath = "/tmp/glintway-bench-localisation";
        world = std::make_unique<engine::World>(platform, std::move(options));
    }
    engine::HeadlessPlatform platform;
    // Declared after platform because members are destroyed in reverse order: the world goes
    // first, while the platform it was built on still exists.
    std::unique_ptr<engine::World> world;
};

// What Init pays: read the resource, unscramble, unpack, split, index.
void BM_LoadEnglishTable(benchmark::State& state) {
    AssetWorld w;
    const TXTFactory::TXTloc tmpl;
    std::size_t ids = 0;
    for (auto _ : state) {
        // A fresh storage each round, so no round meets rows left by the one before; building and
        // destroying it is part of the time.
        GTXTStorageLoc storage;
        TXTFactory::ResourcesLoad("loc/loc_en", storage, tmpl);
        ids = storage.mDataDic.size();
        benchmark::DoNotOptimize(ids);
    }
    state.counters["ids"] = static_cast<double>(ids);
}
BENCHMARK(BM_LoadEnglishTable)->Unit(benchmark::kMicrosecond);

// The same without the file read.
void BM_ParseEnglishTableFromMemory(benchmark::State& state) {
    AssetWorld w;
    const std::vector<std::uint8_t> bytes = w.world->application().loadResource("loc/loc_en");
    const TXTFactory::TXTloc tmpl;
    // Stores column 0 as the id and column 1 as the text. The cast is unchecked, so it relies on
    // the rows being TXTloc, like tmpl.
    const glintway::ReadRowExecuter fill = [](glintway::GTXT& row, const auto&, const auto& data) {
        auto& loc = static_cast<TXTFactory::TXTloc&>(row);
        loc.id = data.at(0);
        loc.val = data.at(1);
    };
    for (auto _ : state) {
        GTXTStorageLoc storage;
        glintway::GTXTStorage::ReadTXT(bytes, storage, tmpl, fill);
        benchmark::DoNotOptimize(storage.mDataDic.size());
    }
    // Counts packed bytes, so the rate is not that of the unpacked text.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ParseEnglishTableFromMemory)->Unit(benchmark::kMicrosecond);

// How loading grows with the table: Arg rows of about 40 bytes each.
void BM_ParseSyntheticTable(benchmark::State& state) {
    AssetWorld w;
    std::string text = "id\tval\n";
    // The ids are distinct, so no two rows share a key. Row 7 takes 39 bytes and row 9999 takes
    // 45, as the number appears twice.
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        text += "text_id_" + std::to_string(i) + "\tSome localised text number " + std::to_string(i) + "\n";
    }
    const std::vector<std::uint8_t> bytes = glintway::GTXTPacker::Pack(text, 0x9c, 0xe3);
    for (auto _ : state) {
        GTXTStorageLoc storage;
        glintway::GTXTStorage::ReadTXT(bytes, storage, TXTFactory::TXTloc{},
                                       [](glintway::GTXT& row, const auto&, const auto& data) {
                                           auto& loc = static_cast<TXTFactory::TXTloc&>(row);
                                           loc.id = data.at(0);
                                           loc.val = data.at(1);
                                       });
        benchmark::DoNotOptimize(storage.mDataDic.size());
    }
    // The header is left out: Arg 100 counts 100 items for 101 lines.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseSyntheticTable)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A label's lookup and the share text's formatting.
void BM_Get(benchmark::State& state) {
    AssetWorld w;
    GTXTStorageLoc storage;
    TXTFactory::ResourcesLoad("loc/loc_en", storage, TXTFactory::TXTloc{});
    const bool share = state.range(0) != 0;
    for (auto _ : state) {
        // Each round makes a new string, so its construction is timed along with the lookup.
        std::string s =
            share ? storage.Get("share_desc", {"1 234 567", "Glintway"}) : storage.Get("best", {});
        benchmark::DoNotOptimize(s);
    }
    state.SetLabel(share ? "share_desc, two arguments" : "best, empty list");
}
BENCHMARK(BM_Get)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

} // namespace
