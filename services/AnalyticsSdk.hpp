#pragma once

#include <string>

namespace glintway {

// The game-analytics service as the game uses it: tracking starts with a
// product id and a channel, the account is set to the service's own device
// id, and tracking ends. Calls report nothing back.
class AnalyticsSdk {
public:
    virtual ~AnalyticsSdk() = default;

    virtual void start(const std::string& productId, const std::string& channel) = 0;
    // The service's own id for this device (never a hardware id).
    [[nodiscard]] virtual std::string deviceId() = 0;
    virtual void setAccount(const std::string& accountId) = 0;
    virtual void end() = 0;
};

} // namespace glintway
