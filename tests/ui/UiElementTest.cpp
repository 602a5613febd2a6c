#include "UiTestSupport.hpp"

#include "ui/Elements.hpp"

namespace glintway::uitest {
namespace {

// An element resting at (0, 100) whose marker points straight down: it
// leaves to and arrives from (0, -100).
class UiElementTest : public UiTest {
protected:
    UiElementTest() {
        engine::GameObject& marker = rect("marker", {0.0f, -40.0f});
        object = &rect("panel", {0.0f, 100.0f});
        element = &object->addComponent<UiElement>();
        element->vector = marker.getComponent<engine::RectTransform>();
    }

    float y() const { return pos(*object).y; }

    engine::GameObject* object = nullptr;
    UiElement* element = nullptr;
};

TEST_F(UiElementTest, AHideInterruptingAShowSlidesFromWhereTheElementStandsForAFullQuarterSecond) {
    step(); // first frame: rest captured
    element->Show();
    step(6); // 0.1 s: 40 % of the way in
    EXPECT_NEAR(y(), -100.0f + 0.4f * 200.0f, 0.01f);

    element->Hide();
    EXPECT_NEAR(element->currentPos.y, -20.0f, 0.01f);
    step(1);
    EXPECT_NEAR(y(), -20.0f - 80.0f / 15.0f, 0.01f); // no jump: 1/15 of the 80 units left
    step(13);
    EXPECT_GT(y(), -100.0f + 1.0f); // 14 frames: not there yet
    EXPECT_TRUE(element->action);
    step(2);
    EXPECT_NEAR(y(), -100.0f, 1e-4f);
    EXPECT_FALSE(element->action);
    step(30);
    EXPECT_NEAR(y(), -100.0f, 1e-4f); // nothing moves it between slides
}

TEST_F(UiElementTest, ASecondShowRestartsFromTheOffScreenPoint) {
    step();
    element->Show();
    step(10);
    EXPECT_GT(y(), 0.0f);
    element->Show();
    step(1);
    EXPECT_NEAR(y(), -100.0f + 200.0f / 15.0f, 0.01f);
    step(20);
    EXPECT_NEAR(y(), 100.0f, 1e-4f);
}

TEST_F(UiElementTest, AShowBeforeTheFirstFrameTakesThePositionOfThatMomentAsRest) {
    object->getComponent<engine::RectTransform>()->anchoredPosition = {30.0f, 50.0f};
    element->Show();
    EXPECT_EQ(element->startPosition, glm::vec3(30.0f, 50.0f, 0.0f));
    EXPECT_EQ(element->currentPos, glm::vec3(30.0f, -150.0f, 0.0f));
    object->getComponent<engine::RectTransform>()->anchoredPosition = {999.0f, 999.0f};
    step(20);
    EXPECT_EQ(pos(*object), glm::vec2(30.0f, 50.0f)); // the first frame did not re-capture
}

TEST_F(UiElementTest, WithoutAMarkerTheElementNeverLeavesItsRest) {
    element->vector.reset();
    step();
    object->getComponent<engine::RectTransform>()->anchoredPosition = {0.0f, 160.0f};
    element->Hide(); // from where it stands back to rest
    step(20);
    EXPECT_EQ(pos(*object), glm::vec2(0.0f, 100.0f));
    element->Show();
    step(1);
    EXPECT_EQ(pos(*object), glm::vec2(0.0f, 100.0f));
}

TEST_F(UiElementTest, FadesStartFromFullOrNothingAndEndOnTheAskedAlpha) {
    auto& group = object->addComponent<engine::CanvasGroup>();
    step();
    ASSERT_EQ(group.alpha, 1.0f);
    element->startTask(element->CanvasGroupAlpha(1.0f, 0.25f));
    EXPECT_EQ(group.alpha, 0.0f); // drops at once, then fades in
    step(6);
    EXPECT_NEAR(group.alpha, 0.4f, 0.01f);
    step(9);
    EXPECT_NEAR(group.alpha, 1.0f, 1e-4f);
    step(2);
    EXPECT_EQ(element->runningTaskCount(), 0u);

    element->startTask(element->CanvasGroupAlpha(0.3f, 0.25f)); // below 0.5: out from 1, ends at 0.3
    EXPECT_EQ(group.alpha, 1.0f);
    step(20);
    EXPECT_FLOAT_EQ(group.alpha, 0.3f);

    element->startTask(element->CanvasGroupAlpha(0.6f, 0.25f)); // fades in from 0, ends at 0.6
    EXPECT_EQ(group.alpha, 0.0f);
    step(20);
    EXPECT_FLOAT_EQ(group.alpha, 0.6f);

    element->startTask(element->CanvasGroupAlpha(1.0f, 0.0f)); // no length: done at once
    EXPECT_EQ(group.alpha, 1.0f);
    step(2);
    EXPECT_EQ(element->runningTaskCount(), 0u);
}

TEST_F(UiElementTest, AFadeWithoutAGroupEndsAtOnce) {
    step();
    element->startTask(element->CanvasGroupAlpha(1.0f, 0.25f));
    EXPECT_EQ(element->runningTaskCount(), 0u);
}

TEST_F(UiElementTest, DisableDelayDeactivatesOneStepAfterTheDeadlineIsSeenPassed) {
    platform().setFrameSeconds(1.0 / 64.0); // exact clock values: the deadline is a frame time
    step();
    element->startTask(element->DisableDelay(0.25f));
    step(16); // exactly at the deadline: not past it
    EXPECT_TRUE(object->activeSelf());
    // Past it: the frame's first step notes it, its second (a 1/64 s frame
    // runs three or four) deactivates.
    step(1);
    EXPECT_FALSE(object->activeSelf());

    // FreezeInput brings the object up at once and takes it down the same way.
    object->setActive(true);
    element->startTask(element->FreezeInput(0.25f));
    EXPECT_TRUE(object->activeSelf());
    step(16);
    EXPECT_TRUE(object->activeSelf());
    step(1);
    EXPECT_FALSE(object->activeSelf());
}

class ElementsTest : public UiTest {};

TEST_F(ElementsTest, HidingAndRestoringKeepsEachObjectsOwnState) {
    engine::GameObject& a = world().createObject("a");
    engine::GameObject& b = world().createObject("b");
    engine::GameObject& c = world().createObject("c");
    b.setActive(false);
    Elements group;
    group.element = {&a, &b, &c};

    group.Show(true); // shown from the start: nothing
    EXPECT_TRUE(a.activeSelf());

    group.Show(false);
    EXPECT_FALSE(a.activeSelf());
    EXPECT_FALSE(b.activeSelf());
    EXPECT_FALSE(c.activeSelf());
    EXPECT_EQ(group.oldState, (std::vector<bool>{true, false, true}));

    a.setActive(true);
    group.Show(false); // already hidden: the record stays
    EXPECT_EQ(group.oldState, (std::vector<bool>{true, false, true}));

    group.Show(true);
    EXPECT_TRUE(a.activeSelf());
    EXPECT_FALSE(b.activeSelf());
    EXPECT_TRUE(c.activeSelf());
    EXPECT_TRUE(group.isShowed);
}

// A paused run stops the game's clock; the menus still slide and fade, on real time.
TEST_F(UiElementTest, SlidesAndFadesRunOnRealTimeWhileTheGameClockStands) {
    auto& group = object->addComponent<engine::CanvasGroup>();
    step();
    world().setTimeScale(0.0f);
    const double gameTime = world().timeAsDouble();
    element->Show();
    element->startTask(element->CanvasGroupAlpha(1.0f, 0.25f));
    step(6);
    EXPECT_NEAR(y(), -100.0f + 0.4f * 200.0f, 0.01f);
    EXPECT_NEAR(group.alpha, 0.4f, 0.01f);
    step(10);
    EXPECT_NEAR(y(), 100.0f, 1e-4f);
    EXPECT_NEAR(group.alpha, 1.0f, 1e-4f);
    element->Hide();
    step(16);
    EXPECT_NEAR(y(), -100.0f, 1e-4f);
    EXPECT_EQ(world().timeAsDouble(), gameTime) << "the game's clock stood still throughout";
}

} // namespace
} // namespace glintway::uitest
