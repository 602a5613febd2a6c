// The run-record reader over fuzzed bytes and text: nothing may escape (a
// refusal is a failed result with a named reason); what it accepts is a valid record that writes back to the
// same bytes; and an accepted record replays (1,500 steps at most) without anything going wrong in the world.
#include "contract/RunRecord.hpp"
#include "verify/RunVerifier.hpp"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "run_record fuzzer: %s\n", what);
    std::abort();
}

void accepted(const glintway::RunRecord& r, const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> again = r.encode().value();
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) {
        broken("an accepted record does not write back to its own bytes");
    }
    if (glintway::RunRecord::fromText(r.toText().value()).value() != r) {
        broken("the text form does not read back");
    }
    glintway::RunVerifier::Limits limits;
    limits.maxSteps = 1500;
    (void)glintway::RunVerifier::replay(r, limits);
}

void tryBytes(const std::uint8_t* data, std::size_t size) {
    const glintway::Result<glintway::RunRecord> r = glintway::RunRecord::decode({data, size});
    if (r) {
        accepted(*r, data, size);
    } else if (r.error().code.empty() || r.error().message.empty()) {
        broken("a refusal without a reason or words");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tryBytes(data, size);
    // The same bytes with a checksum that fits, so the fields behind it are read too.
    if (size >= 8 && size <= glintway::RunRecord::kMaxBytes) {
        std::vector<std::uint8_t> sealed(data, data + size);
        const auto crc = static_cast<std::uint32_t>(crc32(0L, sealed.data(), static_cast<uInt>(size - 4)));
        for (int i = 0; i < 4; ++i) {
            sealed[size - 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
        }
        tryBytes(sealed.data(), sealed.size());
    }
    const glintway::Result<glintway::RunRecord> r =
        glintway::RunRecord::fromText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (r && glintway::RunRecord::fromText(r->toText().value()).value() != *r) {
        broken("a record read from text does not read back");
    }
    return 0;
}
