#pragma once

#include <memory>
#include <string>
#include <utility>

namespace engine {

// Hands a link to the system: its share sheet where it has one (a phone's
// browser), else its clipboard. The platform installs its own; without one
// nothing is shared.
class ShareSheet {
public:
    enum class Outcome { shared, copied, failed };

    virtual ~ShareSheet() = default;
    [[nodiscard]] virtual Outcome share(const std::string& title, const std::string& url) = 0;

    // The process's share sheet (main thread only).
    static void install(std::shared_ptr<ShareSheet> sheet) { slot() = std::move(sheet); }
    [[nodiscard]] static ShareSheet* current() { return slot().get(); }

private:
    static std::shared_ptr<ShareSheet>& slot() {
        static std::shared_ptr<ShareSheet> installed;
        return installed;
    }
};

} // namespace engine
