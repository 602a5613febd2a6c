/*
 * Connects one game component to an ad service through requests going out and events coming back.
 * The first frame settles which instance lives, picks the service, starts the delayed banner task
 * and requests an interstitial. From then on the frame callback polls two real-time timers, one
 * for retrying a failed banner and one for an armed interstitial, while the event handlers set the
 * retry state and replace or drop ads. With ads off the service pointer stays null, and the
 * request methods return without creating anything.
 */
#include "services/AdmobScript.hpp"

#include "engine/GameObject.hpp"
#include "engine/World.hpp"
#include "services/GameSettings.hpp"
#include "services/HouseAdsSdk.hpp"

#include <utility>

namespace glintway {

namespace {
constexpr float kBannerRetrySeconds = 120.0f;
}

// Copies the identifiers out of the current settings, so a later change of settings does not reach
// an existing component.
AdmobScript::AdmobScript() {
    const auto& settings = GameSettings::current();
    appId = settings.adsAppId;
    adBarUnitId = settings.adsBannerUnitId;
    adInterstitialUnitId = settings.adsInterstitialUnitId;
    adRewardVideoUnitId = settings.adsRewardedUnitId;
}

float AdmobScript::now() const {
    return world().realtimeSinceStartup();
}

void AdmobScript::log(const std::string& text) const {
    world().log().log(text);
}

void AdmobScript::onFirstFrame() {
    // A second instance removes its own game object and returns before taking a service, so the
    // first keeps its ads and subscriptions.
    if (Instance && Instance.get() != this) {
        world().destroy(gameObject());
        return;
    }
    Instance = this;
    world().keepAcrossLoads(gameObject());
    sdk_ = GameSettings::current().adsEnabled ? Sdk() : nullptr;

    if (sdk_) {
        sdk_->initialise(appId);
        // The rewarded video is one object taken from the service and subscribed to once; nothing
        // loads it here. The first load comes from RequestRewardedVideo, or from ShowRewardVideo
        // when no video is ready.
        rewardBasedVideo = sdk_->rewardedVideo();
        rewardBasedVideo->onAdLoaded.subscribe(*this, &AdmobScript::HandleRewardBasedVideoLoaded);
        rewardBasedVideo->onAdFailedToLoad.subscribe(*this, &AdmobScript::HandleRewardBasedVideoFailedToLoad);
        rewardBasedVideo->onAdOpening.subscribe(*this, &AdmobScript::HandleRewardBasedVideoOpened);
        rewardBasedVideo->onAdStarted.subscribe(*this, &AdmobScript::HandleRewardBasedVideoStarted);
        rewardBasedVideo->onAdRewarded.subscribe(*this, &AdmobScript::HandleRewardBasedVideoRewarded);
        rewardBasedVideo->onAdClosed.subscribe(*this, &AdmobScript::HandleRewardBasedVideoClosed);
        rewardBasedVideo->onAdLeavingApplication.subscribe(
            *this, &AdmobScript::HandleRewardBasedVideoLeftApplication);
    }
    // The flag is static, so a later instance in the same process does not start the task again.
    if (!requireConfig) {
        requireConfig = true;
        startTask(RequireConfig());
    }
    RequestInterstitial();
}

void AdmobScript::onFrame() {
    if (isBarLoadError && now() - lastLoadBarTime >= kBannerRetrySeconds) {
        // Restarting the wait before the request spaces the attempts even when no banner results.
        // After a failure at 300 s the retry comes at 420 s; if the draw refuses it, the error
        // flag stays set and the next attempt is at 540 s.
        lastLoadBarTime = now();
        RequestBanner();
    }
    if (bShowInterstitial && now() >= fShowInterstitial) {
        // Disarmed first, so one arming leads to one attempt, whether or not an ad appears.
        bShowInterstitial = false;
        ShowInterstitial();
    }
}

engine::ResumableTask AdmobScript::RequireConfig() {
    co_await engine::waitSeconds(1.0);
    RequestBanner();
}

// --- Banner ----------------------------------------------------------------------

void AdmobScript::RequestBanner() {
    // The old banner goes before the draw, so a refused draw leaves the screen without one.
    DestroyBanner();
    if (!sdk_) {
        return;
    }
    const std::int32_t r = world().random().range(0, 100);
    // The default threshold of 101 lets every draw from 0 to 99 through; a threshold of 30 would
    // pass 0 to 30, which is 31 draws in 100.
    if (r > s_showAdBar) {
        return;
    }
    bannerView = sdk_->createBanner(adBarUnitId, AdsSdk::BannerSize::Standard, AdsSdk::AdPosition::Top);
    // Handlers are attached before load() so that an early result is not missed.
    bannerView->onAdLoaded.subscribe(*this, &AdmobScript::HandleAdLoaded);
    bannerView->onAdFailedToLoad.subscribe(*this, &AdmobScript::HandleAdFailedToLoad);
    bannerView->onAdOpening.subscribe(*this, &AdmobScript::HandleAdOpened);
    bannerView->onAdClosed.subscribe(*this, &AdmobScript::HandleAdClosed);
    bannerView->onAdLeavingApplication.subscribe(*this, &AdmobScript::HandleAdLeftApplication);
    bannerView->load();
}

void AdmobScript::ShowBanner() {
    RequestBanner();
}

void AdmobScript::HideBanner() {
    DestroyBanner();
}

void AdmobScript::DestroyBanner() {
    if (bannerView) {
        bannerView->destroy();
        bannerView.reset();
    }
}

// --- Interstitial ----------------------------------------------------------------

void AdmobScript::RequestInterstitial() {
    // Any interstitial still held is dropped first, which keeps at most one at a time.
    DestoryInterstitial();
    if (!sdk_) {
        return;
    }
    interstitial = sdk_->createInterstitial(adInterstitialUnitId);
    interstitial->onAdLoaded.subscribe(*this, &AdmobScript::HandleInterstitialLoaded);
    interstitial->onAdFailedToLoad.subscribe(*this, &AdmobScript::HandleInterstitialFailedToLoad);
    interstitial->onAdOpening.subscribe(*this, &AdmobScript::HandleInterstitialOpened);
    interstitial->onAdClosed.subscribe(*this, &AdmobScript::HandleInterstitialClosed);
    interstitial->onAdLeavingApplication.subscribe(*this, &AdmobScript::HandleInterstitialLeftApplication);
    interstitial->load();
}

void AdmobScript::DestoryInterstitial() {
    if (interstitial) {
        interstitial->destroy();
        interstitial.reset();
    }
}

void AdmobScript::ShowInterstitial() {
    if (!sdk_) {
        return;
    }
    if (interstitial && interstitial->isLoaded()) {
        const std::int32_t r = world().random().range(0, 100);
        // A refused draw leaves the loaded interstitial in place for a later call.
        if (r <= s_showInterstitial) {
            interstitial->show();
        }
        return;
    }
    // With none ready, this call shows nothing and requests a fresh one for a later call.
    RequestInterstitial();
}

// Arming again replaces the earlier due time. Armed at 10 s with a time of 2, the attempt falls on
// the first frame at or after 12 s.
void AdmobScript::ShowInterstitial(float time) {
    bShowInterstitial = true;
    fShowInterstitial = now() + time;
}

// --- Rewarded video --------------------------------------------------------------

void AdmobScript::RequestRewardedVideo() {
    if (rewardBasedVideo) {
        rewardBasedVideo->load(adRewardVideoUnitId);
    }
}

void AdmobScript::ShowRewardVideo() {
    if (rewardBasedVideo && rewardBasedVideo->isLoaded()) {
        rewardBasedVideo->show();
        return;
    }
    // With no video ready this call only asks for one; the player has to ask again once it has
    // loaded.
    RequestRewardedVideo();
}

bool AdmobScript::IsRewardVideoReady() const {
    return rewardBasedVideo && rewardBasedVideo->isLoaded();
}

// --- Events ----------------------------------------------------------------------

void AdmobScript::HandleAdLoaded() {
    isBarLoadError = false;
    lastLoadBarTime = now();
}

// Starts the retry wait that onFrame watches; the flag stays set until a banner loads.
void AdmobScript::HandleAdFailedToLoad(const std::string& message) {
    (void)message;
    isBarLoadError = true;
    lastLoadBarTime = now();
}

void AdmobScript::HandleAdOpened() {
    log("HandleAdOpened event received");
}

void AdmobScript::HandleAdClosed() {
    log("HandleAdClosed event received");
}

void AdmobScript::HandleAdLeftApplication() {
    DestroyBanner();
}

void AdmobScript::HandleInterstitialLoaded() {
    log("HandleAdLoaded event received");
}

void AdmobScript::HandleInterstitialFailedToLoad(const std::string& message) {
    log("HandleFailedToReceiveAd event received with message: " + message);
}

void AdmobScript::HandleInterstitialOpened() {
    log("HandleAdOpened event received");
}

// Requests the next interstitial as soon as one closes, so that it has time to load before it is
// wanted.
void AdmobScript::HandleInterstitialClosed() {
    RequestInterstitial();
}

// Unlike closing, this requests no replacement; the next ShowInterstitial finds none and requests
// it.
void AdmobScript::HandleInterstitialLeftApplication() {
    DestoryInterstitial();
}

void AdmobScript::HandleRewardBasedVideoLoaded() {
    log("HandleRewardBasedVideoLoaded event received");
}

void AdmobScript::HandleRewardBasedVideoFailedToLoad(const std::string& message) {
    log("HandleRewardBasedVideoFailedToLoad event received with message: " + message);
}

void AdmobScript::HandleRewardBasedVideoOpened() {
    log("HandleRewardBasedVideoOpened event received");
}

void AdmobScript::HandleRewardBasedVideoStarted() {
    log("HandleRewardBasedVideoStarted event received");
}

void AdmobScript::HandleRewardBasedVideoRewarded(const std::string& type, double amount) {
    (void)type;
    (void)amount;
}

void AdmobScript::HandleRewardBasedVideoClosed() {
    log("HandleRewardBasedVideoClosed event received");
}

void AdmobScript::HandleRewardBasedVideoLeftApplication() {}

// --- Service ---------------------------------------------------------------------

void AdmobScript::UseSdk(std::shared_ptr<AdsSdk> sdk) {
    given_ = std::move(sdk);
}

std::shared_ptr<AdsSdk> AdmobScript::Sdk() {
    if (!given_) {
        given_ = std::make_shared<HouseAdsSdk>();
    }
    return given_;
}

// These values repeat the initialisers in the header and must be kept equal to them. A component
// that is still running keeps its own pointer to the service, so dropping the shared one here does
// not take it away.
void AdmobScript::ResetClassState() {
    Instance.reset();
    requireConfig = false;
    s_showAdBar = 101;
    s_showInterstitial = 101;
    s_noAdCount = 3;
    s_PlayCount = 0;
    given_.reset();
}

} // namespace glintway
