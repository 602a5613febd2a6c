// GCompressUtil::DecompressBytes over arbitrary bytes: the result is either
// the exception the API documents or content that survives a round trip.
//
// A custom mutator also recompresses mutated content (and sometimes keeps a
// tail after the member), so valid members with odd contents, trailing bytes
// and damaged trailers are reached as well as damaged headers.

#include "utils/GCompressUtil.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

constexpr size_t kMaxContent = 64 * 1024;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "decompress invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> input(data, data + size);
    std::vector<uint8_t> content;
    try {
        content = glintway::GCompressUtil::DecompressBytes(input);
    } catch (const std::runtime_error&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
    // A member never yields more than deflate's best ratio allows.
    check(content.size() <= 1032 * size + 64, "content larger than the input can encode");
    // The ranged form over the whole array reads the same member.
    check(glintway::GCompressUtil::DecompressBytes(input, 0, static_cast<int32_t>(size)) == content,
          "ranged and whole decompression differ");
    // What was read packs and unpacks to itself.
    check(glintway::GCompressUtil::DecompressBytes(glintway::GCompressUtil::Compress(content)) == content,
          "round trip changed the content");
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    std::minstd_rand rng(seed);
    if (rng() % 3 == 0) {
        try {
            std::vector<uint8_t> content =
                glintway::GCompressUtil::DecompressBytes(std::vector<uint8_t>(data, data + size));
            // Bounded, or content doubles with every generation and each run slows.
            const size_t length = std::min(content.size(), kMaxContent);
            content.resize(std::min(std::max<size_t>(2 * length, 64), kMaxContent));
            content.resize(LLVMFuzzerMutate(content.data(), length, content.size()));
            std::vector<uint8_t> member = glintway::GCompressUtil::Compress(content);
            switch (rng() % 4) {
            case 0: // bytes after the trailer
                member.push_back(static_cast<uint8_t>(rng()));
                member.push_back(static_cast<uint8_t>(rng()));
                break;
            case 1: // a damaged trailer
                member[member.size() - 1 - rng() % 8] ^= static_cast<uint8_t>(1u << (rng() % 8));
                break;
            default:
                break;
            }
            if (member.size() <= maxSize) {
                std::memcpy(data, member.data(), member.size());
                return member.size();
            }
        } catch (const std::exception&) {
            // Not a member: plain byte mutation below.
        }
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}
