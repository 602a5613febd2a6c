#pragma once

#include "engine/ShareSheet.hpp"

namespace engine {

// Sharing on the desktop: the link goes to the clipboard, to paste anywhere.
class SdlClipboardShare final : public ShareSheet {
public:
    [[nodiscard]] Outcome share(const std::string& title, const std::string& url) override;
};

} // namespace engine
