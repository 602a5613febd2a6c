#pragma once

#include "engine/Component.hpp"
#include "engine/Ref.hpp"
#include "engine/ResumableTask.hpp"
#include "services/AdsSdk.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace glintway {

// Drives the advertising service: a banner at the top of the screen, retried
// 120 seconds after a failed load; one interstitial kept loaded and shown
// shortly after a game over; a rewarded video on request. One live instance
// per process, kept across scene loads.
class AdmobScript : public engine::Component {
public:
    std::shared_ptr<AdsSdk::Banner> bannerView;
    std::shared_ptr<AdsSdk::Interstitial> interstitial;
    std::shared_ptr<AdsSdk::RewardedVideo> rewardBasedVideo;
    bool isBarLoadError = false;
    float lastLoadBarTime = 0.0f; // real time
    // Account identifiers at the ad network (from the settings).
    std::string appId;
    std::string adBarUnitId;
    std::string adInterstitialUnitId;
    std::string adRewardVideoUnitId;
    // An interstitial is armed, due at this real time.
    bool bShowInterstitial = false;
    float fShowInterstitial = 0.0f;

    // The live instance, set on its first frame.
    inline static engine::Ref<AdmobScript> Instance;
    // The delayed banner task has been started in this process.
    inline static bool requireConfig = false;
    // A request goes through when a draw from 0 to 99 is at most the threshold.
    inline static std::int32_t s_showAdBar = 101;
    inline static std::int32_t s_showInterstitial = 101;
    inline static std::int32_t s_noAdCount = 3;
    inline static std::int32_t s_PlayCount = 0;

    AdmobScript();

    void onFirstFrame() override;
    void onFrame() override;

    void RequestBanner();
    void ShowBanner();
    void HideBanner();
    void DestroyBanner();
    void RequestInterstitial();
    void DestoryInterstitial();
    void ShowInterstitial();
    // Arms the interstitial `time` seconds of real time from now.
    void ShowInterstitial(float time);
    void RequestRewardedVideo();
    void ShowRewardVideo();
    [[nodiscard]] bool IsRewardVideoReady() const;
    // Waits a second, then requests the banner.
    engine::ResumableTask RequireConfig();

    // The service the live instance drives. When none is given, the house ads
    // are made on first use. With ads off in the settings no service is
    // called at all.
    static void UseSdk(std::shared_ptr<AdsSdk> sdk);
    [[nodiscard]] static std::shared_ptr<AdsSdk> Sdk();

    // For tests: the class-level state of a new process.
    static void ResetClassState();

private:
    void HandleAdLoaded();
    void HandleAdFailedToLoad(const std::string& message);
    void HandleAdOpened();
    void HandleAdClosed();
    void HandleAdLeftApplication();
    void HandleInterstitialLoaded();
    void HandleInterstitialFailedToLoad(const std::string& message);
    void HandleInterstitialOpened();
    void HandleInterstitialClosed();
    void HandleInterstitialLeftApplication();
    void HandleRewardBasedVideoLoaded();
    void HandleRewardBasedVideoFailedToLoad(const std::string& message);
    void HandleRewardBasedVideoOpened();
    void HandleRewardBasedVideoStarted();
    void HandleRewardBasedVideoRewarded(const std::string& type, double amount);
    void HandleRewardBasedVideoClosed();
    void HandleRewardBasedVideoLeftApplication();

    [[nodiscard]] float now() const;
    void log(const std::string& text) const;

    // The service in use; empty until the first frame, and for good with ads off.
    std::shared_ptr<AdsSdk> sdk_;
    inline static std::shared_ptr<AdsSdk> given_;
};

} // namespace glintway
