/*
 * Follows the store links and the badges that mark them as unused. The first use of a link stores
 * a preference and raises a static flag on the matching badge class; within the next frame the
 * badge hides and the flag is lowered. The preference outlives the world, so a badge created later
 * hides on its first frame.
 */
#include "UiTestSupport.hpp"

#include "ui/ButtonFacebook.hpp"
#include "ui/ButtonRate.hpp"

namespace glintway::uitest {
namespace {

class StoreLinkTest : public UiTest {
protected:
    engine::WorldOptions filed() const {
        engine::WorldOptions o = options();
        // A named file lets the second world of the test read what the first one stored.
        o.preferencesPath = "store-links.db";
        return o;
    }
};

TEST_F(StoreLinkTest, ABadgeHidesOnceItsLinkIsUsedAndStaysHiddenAtLaterLaunches) {
    reset(filed());
    engine::GameObject& rateBadge = world().createObject("rateBadge");
    rateBadge.addComponent<RateGameIcon>();
    engine::GameObject& moreBadge = world().createObject("moreBadge");
    moreBadge.addComponent<MoreGameIcon>();
    step(2);
    EXPECT_TRUE(rateBadge.activeSelf());
    EXPECT_TRUE(moreBadge.activeSelf());

    Sys::RateGame();
    EXPECT_EQ(prefs().getInt("rate_game_icon"), 1);
    EXPECT_TRUE(RateGameIcon::shouldUpdate);
    EXPECT_FALSE(MoreGameIcon::shouldUpdate);
    step();
    EXPECT_FALSE(rateBadge.activeSelf());
    EXPECT_TRUE(moreBadge.activeSelf()); // the other link's badge is untouched
    EXPECT_FALSE(RateGameIcon::shouldUpdate);

    // A second use only opens the page.
    Sys::RateGame();
    // rate_game_icon is already 1 by now, so no badge is told to check again.
    EXPECT_FALSE(RateGameIcon::shouldUpdate);
    EXPECT_EQ(platform().openedUrls(),
              (std::vector<std::string>{"https://store.example/game", "https://store.example/game"}));

    // A badge made after the use hides on its first frame; none shows itself again.
    engine::GameObject& late = world().createObject("lateBadge");
    late.addComponent<RateGameIcon>();
    // Brought back by hand to show that the stored 1 alone does not hide a badge: it takes a first
    // frame or a raised flag, and here neither applies.
    rateBadge.setActive(true);
    step();
    EXPECT_FALSE(late.activeSelf());
    EXPECT_TRUE(rateBadge.activeSelf()); // its check ran already

    Sys::MoreGame();
    EXPECT_EQ(platform().openedUrls().back(), "https://store.example/maker");
    EXPECT_EQ(prefs().getInt("more_game_icon"), 1);
    step();
    EXPECT_FALSE(moreBadge.activeSelf());

    // The next launch: both badges hide at once.
    world().shutdown();
    reset(filed());
    engine::GameObject& rateAgain = world().createObject("rateBadge");
    rateAgain.addComponent<RateGameIcon>();
    engine::GameObject& moreAgain = world().createObject("moreBadge");
    moreAgain.addComponent<MoreGameIcon>();
    step();
    EXPECT_FALSE(rateAgain.activeSelf());
    EXPECT_FALSE(moreAgain.activeSelf());
    EXPECT_TRUE(platform().openedUrls().empty());
}

TEST_F(StoreLinkTest, TheSettingsButtonsTakeTheirDefaultsFromTheSettingsAndDoNothing) {
    engine::GameObject& o = world().createObject("buttons");
    auto& facebook = o.addComponent<ButtonFacebook>();
    auto& rate = o.addComponent<ButtonRate>();
    // No frame has run: the defaults are in place as soon as addComponent() returns.
    EXPECT_EQ(facebook.facebookprofile, "glintway.page");
    EXPECT_EQ(rate.googlePlayID, "com.maker.other");
    EXPECT_EQ(rate.itunesID, "");
    EXPECT_EQ(rate.storeURL, "");
    facebook.OnFacebookClicked();
    rate.OnRatingClicked();
    EXPECT_TRUE(platform().openedUrls().empty());

    // A value set in the scene stays.
    ButtonRate preset;
    preset.googlePlayID = "com.maker.third";
    // The new component starts from preset and keeps its id, where the plain one above took
    // com.maker.other.
    auto& copy = o.addComponent<ButtonRate>(preset);
    EXPECT_EQ(copy.googlePlayID, "com.maker.third");
}

} // namespace
} // namespace glintway::uitest
