#pragma once

#include "server/Store.hpp"

#include <cstddef>

namespace glintway::server {

// Rewrites the fingerprints servers stored before tickets ("seed:N" on the
// colour and shape boards, "inputs:HEX" with presses and keys apart on daily
// boards) to the current form (RunFingerprint), from each run's stored
// record, so every run on a board has a fingerprint of one form. A run that
// turns out to play as an earlier one does (a copy with a key made a press,
// which the earlier form let through) is held for review and leaves its
// board. Runs once at start; safe when several processes start together.
class FingerprintUpgrade {
public:
    struct Done {
        std::size_t rewritten = 0;
        std::size_t held = 0;
    };
    [[nodiscard]] static Done run(Store& store);
};

} // namespace glintway::server
