#pragma once

#include "services/AdsSdk.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace glintway {

// The desktop advertising: the game's own house ads from local content, drawn
// with the engine's UI in the live world. A banner is a strip at the top (or
// bottom) of the screen; an interstitial or a rewarded video is a card over
// everything with a close button, and closing it raises "closed". Nothing is
// fetched: every load succeeds on the next frame.
//
// House ads promote something real to do next in the game (another mode,
// the best run to watch): the game says what through a promoter. A card then
// carries the promotion's action button above its Close, and the banner the
// promotion's title with a small action button.
class HouseAdsSdk final : public AdsSdk {
public:
    // Above every canvas of the game.
    static constexpr int kBannerSortOrder = 1000;
    static constexpr int kCardSortOrder = 1001;
    // The banner's height and the card's size, canvas units.
    static constexpr float kBannerHeight = 150.0f;

    struct Promotion {
        std::string id;
        std::string title;  // the card's heading and the banner's line
        std::string text;   // the card's text
        std::string action; // its button's label
        std::function<void()> run;
    };
    // What to promote now; nothing: the game's own line and card. Asked each
    // time a card shows and, for the banner, about once a second.
    using Promoter = std::function<std::optional<Promotion>(bool forCard)>;
    static void setPromoter(Promoter promoter);
    [[nodiscard]] static std::optional<Promotion> promotion(bool forCard);

    void initialise(const std::string& appId) override;
    [[nodiscard]] std::shared_ptr<Banner> createBanner(const std::string& unitId, BannerSize size,
                                                       AdPosition position) override;
    [[nodiscard]] std::shared_ptr<Interstitial> createInterstitial(const std::string& unitId) override;
    [[nodiscard]] std::shared_ptr<RewardedVideo> rewardedVideo() override;

private:
    std::shared_ptr<RewardedVideo> rewarded_;
};

} // namespace glintway
