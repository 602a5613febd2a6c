/*
 * Checks how a Button2D looks, nudges and slides, by calling its methods and reading the label's
 * position and scale some steps later. Locked brings the pressed look, PlayLocked lets Push move
 * the label towards the marker, and Show and Hide start slides during which pushes are ignored.
 * playLocked is static, so it is shared between buttons. Every test steps once before it uses the
 * button, which by then has found the label's own outline and rectangle.
 */
#include "UiTestSupport.hpp"

#include "engine/Image.hpp"
#include "engine/Outline.hpp"
#include "engine/Text.hpp"

#include <glm/geometric.hpp>

namespace glintway::uitest {
namespace {

// A button whose label rests at (0, 100) with its marker at (300, 100): it
// is pushed and hidden towards +x.
class Button2DTest : public UiTest {
protected:
    Button2DTest() { build(); }

    // Kept apart from the constructor so that a test can reset the world and build again. The
    // pointers below must then be replaced, as they refer to objects of the former world.
    void build() {
        engine::GameObject& marker = rect("marker", {300.0f, 100.0f});
        engine::GameObject& root = rect("button", {0.0f, 0.0f});
        image = &rect("image", {0.0f, 0.0f}, &root).addComponent<engine::Image>();
        image->sprite = "sprites/start.png";
        // An alpha of 0.5 differs from both the pressed 1.0 and the normal 0.6, so a test can tell
        // whether either look was applied.
        image->color = {0.2f, 0.4f, 0.6f, 0.5f};
        imageOutline = &image->gameObject().addComponent<engine::Outline>();
        engine::GameObject& labelObject = rect("label", {0.0f, 100.0f}, &root);
        label = &labelObject.addComponent<engine::Text>();
        label->color = {0.9f, 0.8f, 0.7f, 0.5f};
        glow = &labelObject.addComponent<engine::Outline>();
        // Starts off, so that finding it enabled proves the latch did it.
        glow->setEnabled(false);

        button = &root.addComponent<Button2D>();
        button->normalSpr = "sprites/normal.png";
        button->pressedSpr = "sprites/pressed.png";
        button->uiImage = image;
        button->uiText = label;
        button->uiTextGlow = imageOutline; // replaced by the label's own outline
        button->vector = marker.getComponent<engine::RectTransform>();
    }

    engine::GameObject& labelObject() const { return label->gameObject(); }
    glm::vec2 at() const { return pos(labelObject()); }
    glm::vec3 scale() const { return labelObject().transform().localScale(); }

    Button2D* button = nullptr;
    engine::Image* image = nullptr;
    engine::Outline* imageOutline = nullptr;
    engine::Text* label = nullptr;
    engine::Outline* glow = nullptr;
};

TEST_F(Button2DTest, LatchingGrowsToThePressedLookAndUnlatchingShrinksBack) {
    stepPerTick(); // the size approaches by a fixed fraction per step
    step();
    EXPECT_EQ(button->uiTextGlow.get(), glow);
    EXPECT_EQ(button->uiRect.get(), labelObject().getComponent<engine::RectTransform>());

    button->Locked(true);
    EXPECT_EQ(image->sprite, "sprites/pressed.png");
    EXPECT_EQ(image->color, (engine::Color{0.2f, 0.4f, 0.6f, 1.0f}));
    EXPECT_EQ(label->color, (engine::Color{0.9f, 0.8f, 0.7f, 1.0f}));
    EXPECT_TRUE(glow->enabled());
    step(1);
    EXPECT_NEAR(scale().x, 1.04f, 1e-4f); // a fifth of the way per step: smooth
    // The gap of 0.2 shrinks to four fifths with each step, so after this many the rest is far
    // below the tolerance.
    step(240);
    EXPECT_NEAR(scale().x, 1.2f, 1e-4f);
    EXPECT_NEAR(scale().y, 1.2f, 1e-4f);
    EXPECT_EQ(scale().z, 0.0f);

    button->Locked(false);
    EXPECT_EQ(image->sprite, "sprites/normal.png");
    // Unlatching applies the normal look, 0.6, and does not bring back the 0.5 the image was built
    // with.
    EXPECT_FLOAT_EQ(image->color.a, 0.6f);
    EXPECT_FLOAT_EQ(label->color.a, 0.6f);
    EXPECT_FALSE(glow->enabled());
    step(240);
    EXPECT_NEAR(scale().x, 1.0f, 1e-4f);
}

TEST_F(Button2DTest, PressedLookNeedsTheLatch) {
    step();
    // Without Locked(true) this changes nothing: even the sprite is still the one from build(),
    // not the normal one.
    button->SetState(true);
    EXPECT_EQ(image->sprite, "sprites/start.png");
    EXPECT_EQ(image->color.a, 0.5f);
    EXPECT_EQ(button->maxScale, glm::vec3(1.0f));
    EXPECT_FALSE(glow->enabled());
}

TEST_F(Button2DTest, PushNudgesOnlyWhilePlayLockedAndNeverDuringASlide) {
    step();
    // Not play-locked yet, so the label must stay at rest.
    button->Push(true);
    step(60);
    EXPECT_EQ(at(), glm::vec2(0.0f, 100.0f));

    button->PlayLocked(true);
    button->Push(true);
    step(120);
    // The nudge ends 100 units towards the marker, well short of it. The y stays put because label
    // and marker are both at 100.
    EXPECT_NEAR(at().x, 100.0f, 1e-3f);
    EXPECT_NEAR(at().y, 100.0f, 1e-3f);
    button->Push(false);
    step(120);
    EXPECT_NEAR(at().x, 0.0f, 1e-3f);

    button->Show();
    // Play lock is still on, so it is the running slide alone that makes both calls leave the
    // target at rest.
    button->Push(true);
    button->PushNow(true);
    EXPECT_EQ(button->targetPos, glm::vec3(0.0f, 100.0f, 0.0f));
    step(16); // slide over
    button->PushNow(true);
    EXPECT_NEAR(button->targetPos.x, 100.0f, 1e-4f);
}

TEST_F(Button2DTest, HidingALatchedButtonUnlatchesEveryButtonAndSlidesFromWhereItStands) {
    step();
    button->PlayLocked(true);
    button->Locked(true);
    button->Push(true);
    step(5);
    const glm::vec2 from = at();
    // The label must be away from its rest position, or the checks below could not tell a slide
    // from where it stands from one that starts at rest.
    ASSERT_GT(from.x, 10.0f);

    button->Hide();
    EXPECT_FALSE(button->locked);
    EXPECT_FALSE(Button2D::playLocked);
    EXPECT_EQ(image->sprite, "sprites/normal.png");
    EXPECT_FALSE(glow->enabled());
    EXPECT_EQ(button->maxScale, glm::vec3(1.0f));
    EXPECT_EQ(glm::vec2(button->currentPos), from);
    step(1);
    // The slide is linear over 15 frames, so the first covers a fifteenth of the way from the
    // nudged position to 200.
    EXPECT_NEAR(at().x, from.x + (200.0f - from.x) / 15.0f, 1e-3f);
    step(15);
    EXPECT_NEAR(at().x, 200.0f, 1e-3f);
    EXPECT_NEAR(at().y, 100.0f, 1e-3f);

    // The slide in starts 200 units from the anchor towards the marker.
    button->Show();
    // The vector (300, 100) is about 316.2 long, so the start is near (189.7, 63.2). It follows
    // from the marker's position alone, which is why y begins below the label's 100.
    const glm::vec2 start = 200.0f * glm::normalize(glm::vec2(300.0f, 100.0f));
    EXPECT_NEAR(button->currentPos.x, start.x, 1e-3f);
    EXPECT_NEAR(button->currentPos.y, start.y, 1e-3f);
    step(1);
    EXPECT_NEAR(at().x, start.x + (0.0f - start.x) / 15.0f, 1e-3f);
    step(15);
    EXPECT_NEAR(at().x, 0.0f, 1e-3f);
    EXPECT_NEAR(at().y, 100.0f, 1e-3f);
}

TEST_F(Button2DTest, AnIdleButtonIsWithinAUnitOfItsTargetAfter44StepsAtAnyDisplayRate) {
    for (const double frame : {1.0 / 60.0, 1.0 / 144.0, 1.0 / 20.0, engine::World::kStepSeconds}) {
        SCOPED_TRACE(frame);
        reset(options());
        build();
        platform().setFrameSeconds(frame);
        step();
        button->PushNow(true); // 100 units away
        // Steps are counted, not frames, because a frame may run several steps or none depending
        // on the display rate.
        const std::uint64_t pushed = world().stepCount();
        // The limit of 200 ends the loop if the button never arrives; the last check then fails.
        while (glm::length(glm::vec2(button->targetPos) - at()) > 1.0f &&
               world().stepCount() < pushed + 200) {
            step();
        }
        // The frame that brought it within a unit ran its 44th step.
        const std::uint64_t steps = world().stepCount() - pushed;
        // Closing a tenth of the gap per step gives this number: 100 * 0.9^43 is about 1.08 and
        // 100 * 0.9^44 about 0.97. A frame of three steps that goes from 42 to 45 passes both
        // checks.
        EXPECT_GE(steps, 44u);
        EXPECT_LT(steps - static_cast<std::uint64_t>(world().stepsLastFrame()), 44u);
    }
}

// A paused run stops the game's clock; the buttons still slide, on real time.
TEST_F(Button2DTest, SlidesRunOnRealTimeWhileTheGameClockStands) {
    step();
    world().setTimeScale(0.0f);
    const double gameTime = world().timeAsDouble();
    button->Hide();
    step(8);
    EXPECT_GT(at().x, 50.0f);
    step(8);
    EXPECT_NEAR(at().x, 200.0f, 1e-3f);
    button->Show();
    step(16);
    EXPECT_NEAR(at().x, 0.0f, 1e-3f);
    // Compared exactly: both slides finished without the game clock moving at all.
    EXPECT_EQ(world().timeAsDouble(), gameTime);
}

} // namespace
} // namespace glintway::uitest
