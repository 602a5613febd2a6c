/*
 * Drives the house ads as a game would: it asks an SDK object for a banner, an interstitial or the
 * rewarded video, loads it, steps a test world and taps what appears on the screen. The ads'
 * events end in a counting component, so a test compares totals, while the views are found in the
 * world by object name. A load takes effect on the following frame and a tap is acted on in the
 * step after it, so the tests step between cause and check. The promoter is set on the class
 * rather than on one SDK object, so a test that sets it clears it again. The last test goes
 * through AdmobScript instead of the SDK.
 */
#include "services/HouseAdsSdk.hpp"
#include "services/AdmobScript.hpp"

#include "ServicesTestSupport.hpp"

#include "engine/Canvas.hpp"
#include "engine/Text.hpp"
#include "engine/UiLayout.hpp"
#include "localisation/GTXTStorageLoc.hpp"
#include "localisation/TXTFactory.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

using glintway::AdmobScript;
using glintway::AdsSdk;
using glintway::HouseAdsSdk;

namespace {

// Counts the events of one ad.
class AdEvents : public engine::Component {
public:
    int loaded = 0, failed = 0, opening = 0, started = 0, rewarded = 0, closed = 0;
    void onLoaded() { ++loaded; }
    void onFailed(const std::string&) { ++failed; }
    void onOpening() { ++opening; }
    void onStarted() { ++started; }
    void onRewarded(const std::string&, double) { ++rewarded; }
    void onClosed() { ++closed; }
};

class HouseAdsSdkTest : public glintway::test::ServicesTest {
protected:
    HouseAdsSdk sdk;
    AdEvents* events = nullptr;

    // The world owns the component and the fixture only borrows the pointer. Subscriptions are
    // made on behalf of a component, which is why the counters live on a world object and not in
    // the fixture.
    HouseAdsSdkTest() { events = &world().createObject("events").addComponent<AdEvents>(); }

    // A template because banner, interstitial and video are separate types that share these four
    // events by name. The started and rewarded events are subscribed by the video's own test.
    template <class Ad>
    void listen(Ad& ad) {
        ad.onAdLoaded.subscribe(*events, &AdEvents::onLoaded);
        ad.onAdFailedToLoad.subscribe(*events, &AdEvents::onFailed);
        ad.onAdOpening.subscribe(*events, &AdEvents::onOpening);
        ad.onAdClosed.subscribe(*events, &AdEvents::onClosed);
    }

    engine::UiRect rectOf(const engine::GameObject& o) {
        return engine::UiLayout::screenRect(o, world().screenSize());
    }
    // Aims at the place the object has on the screen at this moment, so the object must already be
    // laid out. The tap goes through the platform's input like a finger's, and whatever lies on
    // top there gets it.
    void tapOn(const engine::GameObject& o) { platform().tap(rectOf(o).centre()); }
};

TEST_F(HouseAdsSdkTest, ABannerLoadsOnTheNextFrameAsAStripAtTheTop) {
    auto banner = sdk.createBanner("unit", AdsSdk::BannerSize::Standard, AdsSdk::AdPosition::Top);
    listen(*banner);
    banner->load();
    // load() only makes the request: neither the event nor the view may come inside the call, or a
    // caller would be told before it had finished setting up.
    EXPECT_EQ(events->loaded, 0);
    EXPECT_EQ(world().find("HouseAdBanner"), nullptr);
    step();
    EXPECT_EQ(events->loaded, 1);
    auto* view = world().find("HouseAdBanner");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getComponent<engine::Canvas>()->sortOrder, HouseAdsSdk::kBannerSortOrder);
    const auto strip = rectOf(*view->findDescendant("Strip"));
    // Screen y grows upwards: the screen is 1080 by 1920, so a strip at the top has its upper edge
    // at 1920 and spans x from 0 to 1080.
    EXPECT_FLOAT_EQ(strip.max.y, 1920.0f);
    EXPECT_FLOAT_EQ(strip.min.x, 0.0f);
    EXPECT_FLOAT_EQ(strip.max.x, 1080.0f);
    EXPECT_GT(strip.size().y, 50.0f);
    EXPECT_LT(strip.size().y, 300.0f);

    // Taps below the strip still reach the game.
    platform().tap({540, 900});
    step();
    // The strip is under 300 high, so it ends above y 1620, and the tap at y 900 is far below it.
    EXPECT_FALSE(world().input().isPointerOverUI());

    banner->destroy();
    step();
    EXPECT_EQ(world().find("HouseAdBanner"), nullptr);
    banner->load(); // a destroyed banner raises nothing
    // One step more than a load needs, so an event that came late would be counted too. The total
    // stays at the 1 of the first load.
    step(2);
    EXPECT_EQ(events->loaded, 1);
}

TEST_F(HouseAdsSdkTest, TheInterstitialCardsCloseButtonRaisesClosed) {
    auto ad = sdk.createInterstitial("unit");
    listen(*ad);
    EXPECT_FALSE(ad->isLoaded());
    ad->show(); // not loaded: nothing to show
    EXPECT_EQ(events->opening, 0);
    ad->load();
    step();
    ASSERT_TRUE(ad->isLoaded());
    ad->show();
    EXPECT_EQ(events->opening, 1);
    EXPECT_FALSE(ad->isLoaded()); // shown once
    auto* card = world().find("HouseAdInterstitial");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->getComponent<engine::Canvas>()->sortOrder, HouseAdsSdk::kCardSortOrder);

    // The card takes the pointer away from the game.
    platform().tap({100, 1800});
    step();
    EXPECT_TRUE(world().input().isPointerOverUI());
    EXPECT_EQ(events->closed, 0);

    // A tap in its first half second was meant for what was under it.
    tapOn(*card->findDescendant("Close"));
    step();
    EXPECT_EQ(events->closed, 0);
    stepSeconds(0.5);
    tapOn(*card->findDescendant("Close"));
    step();
    EXPECT_EQ(events->closed, 1);
    // The event comes on the tap's own frame, but the card's object is only expected to be gone
    // one frame later.
    step();
    EXPECT_EQ(world().find("HouseAdInterstitial"), nullptr);
}

// The house ads speak the game's language (the English without a table).
TEST_F(HouseAdsSdkTest, TheCardAndTheStripTakeTheirTextsFromTheTable) {
    // Every label under `root`, depth first.
    std::function<std::string(const engine::GameObject&)> textsOf = [&](const engine::GameObject& root) {
        // The bar ends each label, so a whole view compares as one string in which order, missing
        // labels and extra ones all show. The lambda is held in a std::function because it calls
        // itself.
        std::string all;
        if (const auto* t = root.getComponent<engine::Text>()) {
            all += t->text + "|";
        }
        for (std::size_t i = 0; i < root.childCount(); ++i) {
            all += textsOf(root.child(i));
        }
        return all;
    };
    auto showBoth = [&] {
        auto banner = sdk.createBanner("unit", AdsSdk::BannerSize::Standard, AdsSdk::AdPosition::Top);
        auto card = sdk.createInterstitial("unit");
        banner->load();
        card->load();
        step();
        card->show();
        const std::string texts =
            textsOf(*world().find("HouseAdBanner")) + textsOf(*world().find("HouseAdInterstitial"));
        banner->destroy();
        card->destroy();
        // Lets the destroyed views leave the world. The next call looks them up by the same names
        // and must find its own.
        step();
        return texts;
    };
    EXPECT_NE(showBoth().find("Close|"), std::string::npos);

    glintway::GTXTStorageLoc storage;
    std::vector<std::unique_ptr<glintway::GTXT>> rows;
    for (const auto& [id, val] : std::vector<std::pair<std::string, std::string>>{
             {"title", "T"}, {"ad_banner", "B"}, {"ad_text", "X\\nY"}, {"ad_close", "C"}}) {
        auto row = std::make_unique<glintway::TXTFactory::TXTloc>();
        row->id = id;
        row->val = val;
        rows.push_back(std::move(row));
    }
    // The rows are moved into the storage, and ads made from here on take their texts from it.
    storage.TxtComplete(std::move(rows));
    const std::string texts = showBoth();
    // The banner's label comes first, then the card's title, text and close label. The table holds
    // a backslash and an n between X and Y, and the label must show a real line break.
    EXPECT_EQ(texts, "B|T|X\nY|C|");
    EXPECT_EQ(world().log().errorCount(), 0u);
}

// The game's promotion: the card's title, text and action, one tap that
// closes the card and runs it; Close alone runs nothing. The banner shows
// the promotion's title with its own button, and the game's line without one.
TEST_F(HouseAdsSdkTest, APromotionGivesTheCardAndTheBannerSomethingToDo) {
    int runs = 0;
    bool offer = true;
    HouseAdsSdk::setPromoter([&](bool forCard) -> std::optional<HouseAdsSdk::Promotion> {
        if (!offer) {
            return std::nullopt;
        }
        // The title depends on who asks, so the checks below can tell the card's request from the
        // banner's.
        return HouseAdsSdk::Promotion{"shapes", forCard ? "Card title" : "Banner title", "Body", "Go",
                                      [&runs] {
                                          ++runs;
                                      }};
    });
    auto ad = sdk.createInterstitial("unit");
    listen(*ad);
    ad->load();
    step();
    ad->show();
    auto* card = world().find("HouseAdInterstitial");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->findDescendant("Title")->findChild("Text")->getComponent<engine::Text>()->text,
              "Card title");
    EXPECT_EQ(card->findDescendant("Body")->findChild("Text")->getComponent<engine::Text>()->text, "Body");
    const engine::GameObject* action = card->findDescendant("Action");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->findChild("Text")->getComponent<engine::Text>()->text, "Go");
    tapOn(*action);
    step();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(events->closed, 1);
    step();
    EXPECT_EQ(world().find("HouseAdInterstitial"), nullptr);
    // Close runs nothing.
    ad->load();
    // The same ad object serves again after closing, but it needs a new load before each show.
    step();
    ad->show();
    tapOn(*world().find("HouseAdInterstitial")->findDescendant("Close"));
    step();
    EXPECT_EQ(runs, 1);
    // One close came from the action button and one from Close, while the runs stay at 1.
    EXPECT_EQ(events->closed, 2);

    auto banner = sdk.createBanner("unit", AdsSdk::BannerSize::Standard, AdsSdk::AdPosition::Top);
    banner->load();
    step();
    auto* strip = world().find("HouseAdBanner")->findDescendant("Strip");
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->findChild("Text")->getComponent<engine::Text>()->text, "Banner title");
    const engine::GameObject* button = strip->findChild("Action");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->activeInHierarchy());
    // Inside the strip, and a finger's size on a phone.
    const engine::UiRect b = rectOf(*button);
    const engine::UiRect s = rectOf(*strip);
    EXPECT_GE(b.min.y, s.min.y);
    EXPECT_LE(b.max.x, s.max.x);
    EXPECT_GE(b.size().y, 122.0f);
    tapOn(*button);
    step();
    // One run from the card's action and one from the banner's button.
    EXPECT_EQ(runs, 2);
    // Nothing to promote (a run going on): the game's line and no button,
    // within about a second.
    offer = false;
    // The banner is already on the screen, so it has to ask the promoter again by itself to notice
    // the change.
    stepSeconds(1.1);
    EXPECT_FALSE(button->activeInHierarchy());
    EXPECT_NE(strip->findChild("Text")->getComponent<engine::Text>()->text, "Banner title");
    // Uses the rectangle taken while the button was visible, to tap the very spot where it used to
    // be.
    platform().tap(b.centre());
    step();
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(world().input().isPointerOverUI()) << "a tap on the strip reaches the game";
    banner->destroy();
    // The promoter holds references to this test's locals, so it must be gone before they are.
    HouseAdsSdk::setPromoter({});
}

TEST_F(HouseAdsSdkTest, TheRewardedVideoRewardsThenClosesOnItsCloseButton) {
    auto video = sdk.rewardedVideo();
    EXPECT_EQ(video, sdk.rewardedVideo()); // one shared object
    listen(*video);
    video->onAdStarted.subscribe(*events, &AdEvents::onStarted);
    video->onAdRewarded.subscribe(*events, &AdEvents::onRewarded);
    video->load("unit");
    step();
    ASSERT_TRUE(video->isLoaded());
    video->show();
    // Both events are raised inside show(), before any further step.
    EXPECT_EQ(events->opening, 1);
    EXPECT_EQ(events->started, 1);
    tapOn(*world().find("HouseAdRewardedVideo")->findDescendant("Close"));
    step();
    // The reward and the close are both counted after the same step.
    EXPECT_EQ(events->rewarded, 1);
    EXPECT_EQ(events->closed, 1);
}

TEST_F(HouseAdsSdkTest, AdmobScriptShowsTheHouseCardAfterAGameOverAndLoadsAFreshOne) {
    // No service given: the house ads are used.
    auto& ads = world().createObject("Admob").addComponent<AdmobScript>();
    step(2);
    EXPECT_TRUE(world().log().contains("HandleAdLoaded event received"));
    stepSeconds(1.1);
    EXPECT_NE(world().find("HouseAdBanner"), nullptr);

    ads.ShowInterstitial(0.2f);
    // The card was asked for with a delay of 0.2 seconds, so 0.3 is enough for it to be up.
    stepSeconds(0.3);
    auto* card = world().find("HouseAdInterstitial");
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(world().log().contains("HandleAdOpened event received"));
    // Kept only to compare addresses: closing replaces the script's interstitial, so this pointer
    // must not be followed afterwards.
    auto* first = ads.interstitial.get();
    stepSeconds(0.5); // its Close takes taps from then on
    tapOn(*card->findDescendant("Close"));
    step();
    EXPECT_NE(ads.interstitial.get(), first); // requested again on closing
    EXPECT_FALSE(ads.interstitial->isLoaded());
    step();
    // The replacement loads like any other ad, one frame after it was requested, and stays off the
    // screen until it is shown.
    EXPECT_TRUE(ads.interstitial->isLoaded());
    EXPECT_EQ(world().find("HouseAdInterstitial"), nullptr);
}

} // namespace
