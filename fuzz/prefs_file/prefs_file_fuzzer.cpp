// The preferences store opened on a file made of the input: what a damaged,
// foreign or hostile "preferences.sqlite" does to the game at start-up.
//
// Input: a flag byte, then the file's bytes; with the flag's low bit set
// the last third goes into a "-wal" beside it instead (a log left by a crash).
// Checks besides the sanitizers: open never throws and the game always gets
// a store; a file set aside as damaged is kept byte for byte; a store that
// opened on the disk takes a commit and gives its values back when opened
// again, values it read included; nothing but the store's own files appears.

#include "engine/Log.hpp"
#include "engine/PreferencesStore.hpp"
#include "fuzz/common/FuzzScratch.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::PreferencesStore;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "prefs_file invariant broken: %s\n", what);
        std::abort();
    }
}

void writeFile(const fs::path& file, const uint8_t* data, size_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    check(static_cast<bool>(out.flush()), "the input could not be written");
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const fs::path dir = fs::path(glintway::fuzz::FuzzScratch::folder()) / "prefs";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    const fs::path file = dir / "preferences.sqlite";

    const bool withWal = (data[0] & 1) != 0;
    ++data;
    --size;
    const size_t mainSize = withWal ? size - size / 3 : size;
    writeFile(file, data, mainSize);
    if (withWal) {
        writeFile(file.string() + "-wal", data + mainSize, size - mainSize);
    }
    const std::string given(reinterpret_cast<const char*>(data), mainSize);

    engine::Log log;
    std::vector<std::pair<std::string, std::int32_t>> seen;
    {
        auto store = PreferencesStore::open(file.string(), log);
        check(store != nullptr, "no store");
        check(store->problem() != PreferencesStore::Problem::AnotherCopy, "this process is the only one");
        // Whatever was set aside is the given file as it was.
        bool setAside = false;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name.starts_with("preferences.sqlite.damaged-") && !name.ends_with("-wal")) {
                check(readFile(e.path()) == given, "the damaged file was not kept as it was");
                setAside = true;
            }
        }
        if (store->problem() != PreferencesStore::Problem::None) {
            return 0; // in memory: nothing more to see on the disk
        }
        for (const char* key : {"GamesPlayed", "HiScore", "Gold", "counter", "SystemCounter"}) {
            if (store->hasKey(key)) {
                seen.emplace_back(key, store->getInt(key, -1));
            }
        }
        (void)setAside;
        store->setInt("FuzzInt", 1234567);
        store->setString("FuzzText", "kept");
        store->deleteKey("HiScore");
        seen.erase(
            std::remove_if(seen.begin(), seen.end(), [](const auto& kv) { return kv.first == "HiScore"; }),
            seen.end());
        check(store->commit(), "a store that opened on the disk did not take a commit");
    }
    log.clear();
    auto again = PreferencesStore::open(file.string(), log);
    check(again->problem() == PreferencesStore::Problem::None, "the store written last could not be opened");
    check(log.errorCount() == 0, "the store written last was found damaged");
    check(again->getInt("FuzzInt") == 1234567 && again->getString("FuzzText") == "kept",
          "a committed value was lost");
    check(!again->hasKey("HiScore"), "a deleted key came back");
    for (const auto& [key, value] : seen) {
        check(again->getInt(key, -1) == value, "a value read at open was changed by the commit");
    }
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        check(name.starts_with("preferences.sqlite") || name == "in-use.lock", "a stray file appeared");
    }
    return 0;
}
