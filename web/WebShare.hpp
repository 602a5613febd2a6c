#pragma once

#include "engine/ShareSheet.hpp"

namespace engine {

// Sharing in the browser: the system's share sheet (navigator.share) where
// the browser offers it, else the clipboard.
class WebShare final : public ShareSheet {
public:
    [[nodiscard]] Outcome share(const std::string& title, const std::string& url) override;
};

} // namespace engine
