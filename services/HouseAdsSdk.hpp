#pragma once

#include "services/AdsSdk.hpp"

#include <memory>
#include <string>

namespace glintway {

// The desktop advertising: the game's own house ads from local content, drawn
// with the engine's UI in the live world. A banner is a strip at the top (or
// bottom) of the screen; an interstitial or a rewarded video is a card over
// everything with a close button, and closing it raises "closed". Nothing is
// fetched: every load succeeds on the next frame.
class HouseAdsSdk final : public AdsSdk {
public:
    // Above every canvas of the game.
    static constexpr int kBannerSortOrder = 1000;
    static constexpr int kCardSortOrder = 1001;

    void initialise(const std::string& appId) override;
    [[nodiscard]] std::shared_ptr<Banner> createBanner(const std::string& unitId, BannerSize size,
                                                       AdPosition position) override;
    [[nodiscard]] std::shared_ptr<Interstitial> createInterstitial(const std::string& unitId) override;
    [[nodiscard]] std::shared_ptr<RewardedVideo> rewardedVideo() override;

private:
    std::shared_ptr<RewardedVideo> rewarded_;
};

} // namespace glintway
