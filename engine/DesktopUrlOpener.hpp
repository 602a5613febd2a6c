#pragma once

#include <string>

namespace engine {

class Log;

// Shows an address in the desktop's browser through xdg-open. The program is
// started directly with an argument vector (no shell sees the address) and is
// not waited for; it is reaped in the background, so no zombie is left.
class DesktopUrlOpener {
public:
    // False (and logged) when the address is refused or xdg-open cannot start.
    static bool open(const std::string& url, Log& log);
};

} // namespace engine
