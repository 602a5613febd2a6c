#include "contract/RunFingerprint.hpp"

#include <fmt/format.h>
#include <sha2.h>

namespace glintway {

std::string RunFingerprint::of(const BoardName& board, const RunRecord& record) {
    if (board.kind() != BoardName::Kind::daily) {
        return fmt::format("seed:{}", record.seed);
    }
    std::string play = fmt::format("{}:{}:{}:", static_cast<int>(record.mode), record.seed, record.stepRate);
    for (const auto& in : record.inputs) {
        play += fmt::format("{},{};", in.step, static_cast<int>(in.kind));
    }
    char hex[SHA256_DIGEST_STRING_LENGTH];
    SHA256Data(reinterpret_cast<const std::uint8_t*>(play.data()), play.size(), hex);
    return fmt::format("inputs:{}", hex);
}

} // namespace glintway
