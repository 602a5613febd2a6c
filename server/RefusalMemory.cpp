/*
 * Names a refused record by the hash of its encoded bytes and writes refusals through to the
 * store, keeping no copy in this process.
 */
#include "server/RefusalMemory.hpp"

#include "server/Crypto.hpp"

namespace glintway::server {

std::string RefusalMemory::digestOf(const RunRecord& record) {
    const auto bytes = record.encode();
    if (!bytes) {
        // A record that was read is always written again: never taken.
        return Crypto::sha256Hex(bytes.error().message);
    }
    const auto& b = bytes.value();
    return Crypto::sha256Hex(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

Result<void> RefusalMemory::remember(const std::string& digest, const Store::Refusal& refusal,
                                     std::int64_t nowMs) {
    // 30 days are 2,592,000,000 ms; each write hands the store the cutoff that far before nowMs.
    const auto keepMs = std::chrono::duration_cast<std::chrono::milliseconds>(kKeep).count();
    return store_.rememberRefusal(digest, refusal, nowMs, nowMs - keepMs);
}

} // namespace glintway::server
