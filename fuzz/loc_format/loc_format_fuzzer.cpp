// The composite formatter behind GTXTStorageLoc::Get: a fuzzed table text
// (backslash-n sequences included) formatted with fuzzed arguments. The
// result is text or fmt::format_error; with no arguments at all the text comes
// back unformatted.

#include "engine/World.hpp"
#include "fuzz/common/FuzzScratch.hpp"
#include "localisation/GTXT.hpp"
#include "localisation/GTXTStorageLoc.hpp"
#include "localisation/TXTFactory.hpp"
#include "platform/headless/HeadlessPlatform.hpp"

#include <fmt/format.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using glintway::GTXTStorageLoc;

// The storage logs through the current world; one keeps it quiet.
struct Harness {
    engine::HeadlessPlatform platform;
    engine::World world{platform, glintway::fuzz::FuzzScratch::worldOptions()};
};

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "loc_format invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    harness.world.log().clear();
    FuzzedDataProvider in(data, size);

    std::optional<std::vector<std::string>> args;
    const int count = in.ConsumeIntegralInRange(-1, 12);
    if (count >= 0) {
        args.emplace();
        for (int i = 0; i < count; ++i) {
            args->push_back(in.ConsumeRandomLengthString(64));
        }
    }
    auto row = std::make_unique<glintway::TXTFactory::TXTloc>();
    row->id = "k";
    row->val = in.ConsumeRemainingBytesAsString();
    const std::string cleaned = GTXTStorageLoc::CleanStr(row->val);
    check(cleaned.size() <= row->val.size(), "line breaks made the text longer");

    GTXTStorageLoc storage;
    std::vector<std::unique_ptr<glintway::GTXT>> rows;
    rows.push_back(std::move(row));
    storage.TxtComplete(std::move(rows));

    try {
        const std::string out = storage.Get("k", args);
        if (!args) {
            check(out == cleaned, "text without arguments was changed");
        } else {
            // Every field takes at least three characters of the text and puts
            // one argument in their place, so the result is bounded by the
            // inputs; padding or repetition beyond that is amplification.
            size_t longest = 0;
            for (const std::string& a : *args) {
                longest = std::max(longest, a.size());
            }
            check(out.size() <= cleaned.size() + (cleaned.size() / 3) * longest,
                  "result larger than its inputs");
        }
    } catch (const fmt::format_error&) {
        check(args.has_value(), "text without arguments was formatted");
    }
    // An unknown id is the id itself, never formatted.
    check(storage.Get("{0}", args) == "{0}", "unknown id was formatted");
    return 0;
}
