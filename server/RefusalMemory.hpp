#pragma once

#include "contract/RunRecord.hpp"
#include "server/Store.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace glintway::server {

// Records refused after their replay, remembered by the SHA-256 of their
// bytes in the store (so by every process on it) for kKeep: the same record
// sent again is answered from here, without a second replay.
class RefusalMemory {
public:
    static constexpr std::chrono::days kKeep{30};

    explicit RefusalMemory(Store& store) : store_(store) {}

    // The digest of a record: of its binary form, which a record read and
    // written again keeps (so white space or padding in the text form do
    // not make another record of it).
    [[nodiscard]] static std::string digestOf(const RunRecord& record);

    [[nodiscard]] Result<std::optional<Store::Refusal>> recall(const std::string& digest) {
        return store_.refusal(digest);
    }
    [[nodiscard]] Result<void> remember(const std::string& digest, const Store::Refusal& refusal,
                                        std::int64_t nowMs);

private:
    Store& store_;
};

} // namespace glintway::server
