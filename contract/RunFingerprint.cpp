#include "contract/RunFingerprint.hpp"

#include <fmt/format.h>
#include <sha2.h>

namespace glintway {

namespace {
constexpr std::string_view kPrefix = "play:";
} // namespace

std::string RunFingerprint::of(const RunRecord& record) {
    std::string play = fmt::format("{}:{}:{}:", static_cast<int>(record.mode), record.seed, record.stepRate);
    for (const auto& in : record.inputs) {
        // A tap on the playfield and a key both turn the runner: one input.
        play += fmt::format("{},{};", in.step, in.kind == RunRecord::InputKind::end ? 'e' : 't');
    }
    char hex[SHA256_DIGEST_STRING_LENGTH];
    SHA256Data(reinterpret_cast<const std::uint8_t*>(play.data()), play.size(), hex);
    return fmt::format("{}{}", kPrefix, hex);
}

bool RunFingerprint::isCurrent(std::string_view fingerprint) noexcept {
    return fingerprint.starts_with(kPrefix) && fingerprint.size() == kPrefix.size() + 64;
}

} // namespace glintway
