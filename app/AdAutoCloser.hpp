#pragma once

#include "engine/Component.hpp"

namespace glintway {

// For autoplay: closes a house-ad interstitial through its close button after
// it has been on screen for `delay` seconds of real time, as a player would.
class AdAutoCloser : public engine::Component {
public:
    float delay = 1.0f;

    void onFrame() override;
    [[nodiscard]] int closed() const { return closed_; }

private:
    float shownSince_ = -1.0f;
    int closed_ = 0;
};

} // namespace glintway
