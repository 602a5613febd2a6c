#pragma once

#include "engine/Event.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace glintway {

// The mobile advertising service as the game uses it: banners, interstitials
// and the shared rewarded-video object, each loaded with a fresh default
// request. Events are raised on the main thread. An ad object raises nothing
// after destroy(); while an event is raised the ad object stays alive even if
// the handler lets go of it.
class AdsSdk {
public:
    enum class BannerSize : std::int32_t { Standard };
    enum class AdPosition : std::int32_t { Top, Bottom };

    class Banner {
    public:
        virtual ~Banner() = default;
        virtual void load() = 0;
        virtual void destroy() = 0;

        engine::Event<> onAdLoaded;
        engine::Event<const std::string&> onAdFailedToLoad; // the service's message
        engine::Event<> onAdOpening;
        engine::Event<> onAdClosed;
        engine::Event<> onAdLeavingApplication;
    };

    class Interstitial {
    public:
        virtual ~Interstitial() = default;
        virtual void load() = 0;
        [[nodiscard]] virtual bool isLoaded() const = 0;
        virtual void show() = 0;
        virtual void destroy() = 0;

        engine::Event<> onAdLoaded;
        engine::Event<const std::string&> onAdFailedToLoad;
        engine::Event<> onAdOpening;
        engine::Event<> onAdClosed;
        engine::Event<> onAdLeavingApplication;
    };

    class RewardedVideo {
    public:
        virtual ~RewardedVideo() = default;
        virtual void load(const std::string& unitId) = 0;
        [[nodiscard]] virtual bool isLoaded() const = 0;
        virtual void show() = 0;

        engine::Event<> onAdLoaded;
        engine::Event<const std::string&> onAdFailedToLoad;
        engine::Event<> onAdOpening;
        engine::Event<> onAdStarted;
        engine::Event<const std::string&, double> onAdRewarded; // reward type, amount
        engine::Event<> onAdClosed;
        engine::Event<> onAdLeavingApplication;
    };

    virtual ~AdsSdk() = default;

    virtual void initialise(const std::string& appId) = 0;
    [[nodiscard]] virtual std::shared_ptr<Banner> createBanner(const std::string& unitId, BannerSize size,
                                                               AdPosition position) = 0;
    [[nodiscard]] virtual std::shared_ptr<Interstitial> createInterstitial(const std::string& unitId) = 0;
    // The one rewarded-video object of the service.
    [[nodiscard]] virtual std::shared_ptr<RewardedVideo> rewardedVideo() = 0;
};

} // namespace glintway
