/*
 * Gives runs with an old fingerprint a new one, batch by batch, until the store has no more to
 * offer. Each run's stored record is read again, its fingerprint computed and written back through
 * the store, which also says whether the run now matches another. A store error is logged and ends
 * the work early, with the counts so far returned.
 */
#include "server/FingerprintUpgrade.hpp"

#include "contract/RunFingerprint.hpp"
#include "contract/RunRecord.hpp"
#include "server/ServerLog.hpp"

#include <fmt/format.h>

namespace glintway::server {

FingerprintUpgrade::Done FingerprintUpgrade::run(Store& store) {
    Done done;
    for (;;) {
        // There is no offset: the loop asks for the first 500 again and ends only because
        // rewritten runs drop out of this list.
        const auto batch = store.legacyFingerprints(500);
        if (!batch) {
            ServerLog::error(fmt::format("fingerprints of earlier runs: {}", batch.error().message));
            break;
        }
        if (batch->empty()) {
            break;
        }
        for (const auto& run : *batch) {
            const auto record = RunRecord::fromText(run.record);
            // Stored runs were read before they were kept; one that cannot be
            // read now still gets a fingerprint of its own, so the loop ends.
            const std::string fingerprint =
                record ? RunFingerprint::of(record.value()) : fmt::format("play:unreadable/{}", run.id);
            const auto original = store.rewriteFingerprint(run.id, fingerprint);
            if (!original) {
                ServerLog::error(fmt::format("fingerprints of earlier runs: {}", original.error().message));
                return done;
            }
            // A non-empty answer names an earlier run that plays the same, so this one counts as
            // held as well as rewritten.
            if (!original->empty()) {
                ++done.held;
            }
            ++done.rewritten;
        }
    }
    if (done.rewritten > 0) {
        ServerLog::info(
            fmt::format("fingerprints of {} earlier runs rewritten; {} that play as an earlier run held "
                        "for review (glintway-server admin list-held)",
                        done.rewritten, done.held));
    }
    return done;
}

} // namespace glintway::server
