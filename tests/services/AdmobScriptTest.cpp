#include "services/AdmobScript.hpp"
#include "services/GameSettings.hpp"
#include "services/ScriptedAdsSdk.hpp"

#include "ServicesTestSupport.hpp"

#include "engine/Random.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using glintway::AdmobScript;
using glintway::AdsSdk;
using glintway::GameSettings;
using glintway::ScriptedAdsSdk;

namespace {

class AdmobScriptTest : public glintway::test::ServicesTest {
protected:
    std::shared_ptr<ScriptedAdsSdk> sdk = std::make_shared<ScriptedAdsSdk>();
    AdmobScript* ads = nullptr;

    AdmobScriptTest() { AdmobScript::UseSdk(sdk); }

    AdmobScript& addAds(const std::string& name = "Admob") {
        return world().createObject(name).addComponent<AdmobScript>();
    }
    // The live instance after its first frame.
    void start() {
        ads = &addAds();
        step();
    }
    float now() { return world().realtimeSinceStartup(); }
    const GameSettings& settings() { return GameSettings::current(); }

    // Steps frame by frame until `done` or `seconds` have passed; the real
    // time of the frame that made it true, or -1.
    float stepUntil(const std::function<bool()>& done, double seconds) {
        const auto frames = static_cast<int>(seconds * 60.0) + 1;
        for (int i = 0; i < frames; ++i) {
            step();
            if (done()) {
                return now();
            }
        }
        return -1.0f;
    }
    bool logged(const std::string& line) {
        for (const auto& e : world().log().entries()) {
            if (e.text == line) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(AdmobScriptTest, TheFirstFrameInitialisesAndRequestsAnInterstitial) {
    start();
    EXPECT_EQ(AdmobScript::Instance.get(), ads);
    EXPECT_TRUE(AdmobScript::requireConfig);
    const std::vector<std::string> expected = {"initialise " + settings().adsAppId, "rewarded.take",
                                               "interstitial.create " + settings().adsInterstitialUnitId,
                                               "interstitial.load " + settings().adsInterstitialUnitId};
    EXPECT_EQ(sdk->calls(), expected);
    EXPECT_EQ(sdk->count("banner."), 0u);
    EXPECT_EQ(ads->appId, settings().adsAppId);
    EXPECT_EQ(ads->adRewardVideoUnitId, settings().adsRewardedUnitId);
}

TEST_F(AdmobScriptTest, TheBannerIsRequestedASecondAfterTheFirstFrameAtTheTop) {
    start();
    const float first = now();
    const float at = stepUntil([&] { return sdk->count("banner.create") > 0; }, 2.0);
    ASSERT_GT(at, 0.0f);
    EXPECT_NEAR(at - first, 1.0f, 1.5f / 60.0f);
    EXPECT_EQ(sdk->count("banner.load " + settings().adsBannerUnitId), 1u);
    EXPECT_EQ(sdk->lastBanner().unitId, settings().adsBannerUnitId);
    EXPECT_EQ(sdk->lastBanner().size, AdsSdk::BannerSize::Standard);
    EXPECT_EQ(sdk->lastBanner().position, AdsSdk::AdPosition::Top);
    stepSeconds(10);
    EXPECT_EQ(sdk->count("banner.create"), 1u);
}

TEST_F(AdmobScriptTest, AFailedBannerIsRetriedEvery120SecondsUntilALoadSucceeds) {
    start();
    stepSeconds(1.1);
    ASSERT_EQ(sdk->count("banner.create"), 1u);

    auto retryAfterFailure = [&](std::size_t creates) {
        const float failedAt = now();
        sdk->lastBanner().fireFailed("no fill");
        EXPECT_TRUE(ads->isBarLoadError);
        const float at = stepUntil([&] { return sdk->count("banner.create") > creates; }, 125.0);
        ASSERT_GT(at, 0.0f);
        EXPECT_GE(at - failedAt, 120.0f - 1e-3f);
        EXPECT_LE(at - failedAt, 120.0f + 1.5f / 60.0f);
        EXPECT_TRUE(sdk->banners()[creates - 1]->destroyed); // replaced, not stacked
    };
    retryAfterFailure(1);
    // The second failure comes a while after the retry: the clock restarts from it.
    stepSeconds(10);
    retryAfterFailure(2);

    sdk->lastBanner().fireLoaded();
    EXPECT_FALSE(ads->isBarLoadError);
    stepSeconds(300);
    EXPECT_EQ(sdk->count("banner.create"), 3u);
}

TEST_F(AdmobScriptTest, LeavingTheAppThroughTheBannerDestroysItForGood) {
    start();
    stepSeconds(1.1);
    sdk->lastBanner().fireOpened();
    EXPECT_TRUE(logged("HandleAdOpened event received"));
    sdk->lastBanner().fireClosed();
    EXPECT_TRUE(logged("HandleAdClosed event received"));
    sdk->lastBanner().fireLeft();
    EXPECT_EQ(ads->bannerView, nullptr);
    EXPECT_TRUE(sdk->lastBanner().destroyed);
    stepSeconds(200);
    EXPECT_EQ(sdk->count("banner.create"), 1u);
    ads->ShowBanner(); // until asked again
    EXPECT_EQ(sdk->count("banner.create"), 2u);
    ads->HideBanner();
    EXPECT_TRUE(sdk->lastBanner().destroyed);
    ads->DestroyBanner(); // nothing left: nothing happens
    EXPECT_EQ(sdk->count("banner.destroy"), 2u);
}

TEST_F(AdmobScriptTest, ALoadedInterstitialIsShownOnTheFirstFrameAtItsDueTime) {
    start();
    auto& first = sdk->lastInterstitial();
    first.fireLoaded();
    EXPECT_TRUE(logged("HandleAdLoaded event received"));
    const float armedAt = now();
    ads->ShowInterstitial(0.2f);
    EXPECT_TRUE(ads->bShowInterstitial);
    const float shownAt = stepUntil([&] { return first.shown; }, 1.0);
    ASSERT_GT(shownAt, 0.0f);
    EXPECT_GE(shownAt - armedAt, 0.2f - 1e-4f);
    EXPECT_LT(shownAt - armedAt, 0.2f + 1.0f / 60.0f);
    EXPECT_FALSE(ads->bShowInterstitial);
    EXPECT_EQ(sdk->count("interstitial.show"), 1u);

    first.fireOpened();
    EXPECT_TRUE(logged("HandleAdOpened event received"));
    first.fireClosed(); // a fresh one is requested at once
    EXPECT_TRUE(first.destroyed);
    EXPECT_EQ(sdk->interstitials().size(), 2u);
    EXPECT_EQ(sdk->count("interstitial.load"), 2u);
    EXPECT_EQ(ads->interstitial.get(), sdk->interstitials().back().get());
}

TEST_F(AdmobScriptTest, AnInterstitialStillLoadingWhenDueIsReplacedAndNothingShown) {
    start();
    auto& pending = sdk->lastInterstitial();
    pending.fireFailed("timeout");
    EXPECT_TRUE(logged("HandleFailedToReceiveAd event received with message: timeout"));
    ads->ShowInterstitial(0.2f);
    stepSeconds(0.5);
    EXPECT_TRUE(pending.destroyed);
    EXPECT_EQ(sdk->interstitials().size(), 2u);
    EXPECT_EQ(sdk->count("interstitial.show"), 0u);
    EXPECT_EQ(sdk->count("interstitial.load"), 2u);

    sdk->lastInterstitial().fireLeft(); // leaving the app forgets it
    EXPECT_EQ(ads->interstitial, nullptr);
    EXPECT_TRUE(sdk->lastInterstitial().destroyed);
}

TEST_F(AdmobScriptTest, ThresholdsGateRequestsByADrawFrom0To99) {
    start();
    AdmobScript::s_showAdBar = -1; // no draw is that low
    ads->RequestBanner();
    EXPECT_EQ(sdk->count("banner.create"), 0u);
    AdmobScript::s_showAdBar = 99;
    ads->RequestBanner();
    EXPECT_EQ(sdk->count("banner.create"), 1u);

    // At 50 exactly the draws up to 50 go through: replay the world's generator.
    AdmobScript::s_showAdBar = 50;
    engine::Random replay = world().random();
    std::size_t expected = 1;
    for (int i = 0; i < 200; ++i) {
        ads->RequestBanner();
        expected += replay.range(0, 100) <= 50 ? 1 : 0;
    }
    EXPECT_EQ(sdk->count("banner.create"), expected);
    EXPECT_GT(expected, 50u);
    EXPECT_LT(expected, 151u);

    AdmobScript::s_showInterstitial = -1;
    sdk->lastInterstitial().fireLoaded();
    ads->ShowInterstitial();
    EXPECT_EQ(sdk->count("interstitial.show"), 0u);
    EXPECT_EQ(sdk->interstitials().size(), 1u); // loaded: kept, not replaced
}

TEST_F(AdmobScriptTest, TheRewardedVideoLoadsOnlyOnRequest) {
    start();
    EXPECT_FALSE(ads->IsRewardVideoReady());
    EXPECT_EQ(sdk->count("rewarded.load"), 0u);
    ads->ShowRewardVideo();
    EXPECT_EQ(sdk->count("rewarded.load " + settings().adsRewardedUnitId), 1u);
    EXPECT_EQ(sdk->count("rewarded.show"), 0u);
    sdk->rewarded().fireFailed("no video");
    EXPECT_TRUE(logged("HandleRewardBasedVideoFailedToLoad event received with message: no video"));
    EXPECT_FALSE(ads->IsRewardVideoReady());
    ads->RequestRewardedVideo();
    sdk->rewarded().fireLoaded();
    EXPECT_TRUE(logged("HandleRewardBasedVideoLoaded event received"));
    EXPECT_TRUE(ads->IsRewardVideoReady());
    ads->ShowRewardVideo();
    EXPECT_EQ(sdk->count("rewarded.show"), 1u);
    sdk->rewarded().fireOpened();
    sdk->rewarded().fireStarted();
    sdk->rewarded().fireRewarded("coins", 5);
    sdk->rewarded().fireClosed();
    sdk->rewarded().fireLeft();
    EXPECT_TRUE(logged("HandleRewardBasedVideoOpened event received"));
    EXPECT_TRUE(logged("HandleRewardBasedVideoStarted event received"));
    EXPECT_TRUE(logged("HandleRewardBasedVideoClosed event received"));
}

TEST_F(AdmobScriptTest, ASecondInstanceRemovesItselfAndRequestsNothing) {
    start();
    stepSeconds(1.1);
    const auto callsBefore = sdk->calls().size();
    addAds("Admob2");
    step();
    step();
    EXPECT_EQ(world().find("Admob2"), nullptr);
    EXPECT_EQ(AdmobScript::Instance.get(), ads);
    EXPECT_EQ(sdk->calls().size(), callsBefore);

    // Loading the scene again: the first is kept, the new copy goes.
    world().loadScene([](engine::World& w) { w.createObject("Admob").addComponent<AdmobScript>(); });
    stepSeconds(3);
    EXPECT_EQ(AdmobScript::Instance.get(), ads);
    EXPECT_EQ(sdk->calls().size(), callsBefore);
    EXPECT_EQ(sdk->count("banner.create"), 1u);
    EXPECT_EQ(sdk->count("interstitial.create"), 1u);
}

TEST_F(AdmobScriptTest, TheBannerTaskRunsOncePerProcess) {
    AdmobScript::requireConfig = true; // an earlier instance started it
    start();
    stepSeconds(3);
    EXPECT_EQ(sdk->count("banner.create"), 0u);
    EXPECT_EQ(sdk->count("interstitial.create"), 1u);
}

TEST_F(AdmobScriptTest, WithAdsOffTheServiceIsNeverCalled) {
    auto doc = glintway::test::shippedSettings();
    doc["ads"]["enabled"] = false;
    GameSettings::loadFromText(doc.dump());
    start();
    EXPECT_EQ(AdmobScript::Instance.get(), ads);
    stepSeconds(2);
    ads->ShowInterstitial(0.2f);
    stepSeconds(1);
    ads->ShowInterstitial();
    ads->ShowBanner();
    ads->ShowRewardVideo();
    EXPECT_FALSE(ads->IsRewardVideoReady());
    EXPECT_TRUE(sdk->calls().empty());
}

} // namespace
