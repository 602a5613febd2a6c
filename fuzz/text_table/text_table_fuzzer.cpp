// Whole text-table files through the reader the game uses (TXTFactory::Load
// with the id/value row handler into the localised-string storage).
//
// The input is the file. Most mutations of a packed file only break its gzip
// checksum, so a custom mutator also unpacks the file, mutates the text and
// packs it again with the same key bytes; both layers get explored.

#include "engine/ResourceError.hpp"
#include "engine/World.hpp"
#include "fuzz/common/FuzzScratch.hpp"
#include "localisation/GTXTPacker.hpp"
#include "localisation/GTXTStorageLoc.hpp"
#include "localisation/TXTFactory.hpp"
#include "platform/headless/HeadlessPlatform.hpp"
#include "utils/GCompressUtil.hpp"

#include <fmt/format.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

constexpr size_t kMaxText = 16 * 1024;

// One headless world keeps the reader's log lines out of the terminal, and one
// in-memory file carries the input to the path-based loader.
struct Harness {
    engine::HeadlessPlatform platform;
    engine::World world{platform, glintway::fuzz::FuzzScratch::worldOptions()};
    int fd = -1;
    std::string path;

    Harness() {
        fd = memfd_create("glintway-table", 0);
        if (fd < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        path = fmt::format("/proc/self/fd/{}", fd);
    }

    void writeFile(const uint8_t* data, size_t size) {
        if (ftruncate(fd, 0) != 0 || (size != 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))) {
            std::perror("writing the table file");
            std::abort();
        }
    }
};

Harness& harness() {
    static Harness h;
    return h;
}

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "text_table invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Harness& h = harness();
    h.writeFile(data, size);
    h.world.log().clear();

    glintway::GTXTStorageLoc storage;
    bool loaded = false;
    try {
        glintway::TXTFactory::Load(h.path, storage, glintway::TXTFactory::TXTloc{});
        loaded = true;
    } catch (const engine::ResourceError&) {
    } catch (const std::runtime_error&) {
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    } catch (const std::length_error&) {
    }
    check(loaded == (glintway::GTXTStorageLoc::Instance == &storage),
          "Instance published only by a completed read");
    // Every loaded text comes back by its id, unformatted, with its line breaks.
    for (const auto& [id, row] : storage.mDataDic) {
        check(row.id == id, "row indexed under another id");
        check(storage.Get(id) == glintway::GTXTStorageLoc::CleanStr(row.val),
              "Get without arguments changed a text");
    }
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    std::minstd_rand rng(seed);
    if (size >= 6 && rng() % 4 != 0) {
        try {
            std::vector<uint8_t> member(data + 2, data + size);
            glintway::GTXTPacker::Scramble(member, data[0], data[1]);
            std::vector<uint8_t> text = glintway::GCompressUtil::DecompressBytes(member);
            // Texts a few times the size of the game's tables are enough; much
            // larger ones only make every run slower.
            const size_t length = std::min(text.size(), kMaxText);
            text.resize(std::min(std::max<size_t>(2 * length, 64), kMaxText));
            text.resize(LLVMFuzzerMutate(text.data(), length, text.size()));
            const std::vector<uint8_t> file = glintway::GTXTPacker::Pack(
                std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), data[0], data[1]);
            if (file.size() <= maxSize) {
                std::memcpy(data, file.data(), file.size());
                return file.size();
            }
        } catch (const std::exception&) {
            // Not a packed table (any more): mutate the bytes as they are.
        }
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}
