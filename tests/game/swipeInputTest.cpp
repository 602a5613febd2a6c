/*
 * Feeds made-up pointer, touch and key input to the swipe component and checks the directions it
 * raises through the static OnSwipe event. The fixture subscribes a recorder component before its
 * first step, and the tests compare what the recorder collected. A gesture is spread over several
 * frames, with a step after each change of input, so that its start, movement and end are seen
 * separately.
 */
#include "game/swipeInput.hpp"

#include "engine/World.hpp"
#include "tests/TestWorld.hpp"

#include <cmath>
#include <vector>

namespace glintway {
namespace {

// Records every direction raised, with the frame it came in.
class SwipeRecorder : public engine::Component {
public:
    std::vector<glm::vec3> directions;
    // Filled in parallel with directions, so equal indices belong together. Tests that clear only
    // directions break that match; a test that reads frames must clear both or neither.
    std::vector<std::uint64_t> frames;
    void record(glm::vec3 d) {
        directions.push_back(d);
        frames.push_back(world().frameCount());
    }
};

// Screen up is expected as +Z and screen left as -X. No drag angle in the table gives kRight; only
// the key test expects it.
const glm::vec3 kUp{0, 0, 1};
const glm::vec3 kDown{0, 0, -1};
const glm::vec3 kLeft{-1, 0, 0};
const glm::vec3 kRight{1, 0, 0};
const glm::vec3 kNone{0, 0, 0};

class SwipeInputTest : public engine::TestWorld {
protected:
    SwipeInputTest() {
        world().createObject("SwipeInput").addComponent<swipeInput>();
        recorder = &world().createObject("Recorder").addComponent<SwipeRecorder>();
        swipeInput::OnSwipe.subscribe(*recorder, &SwipeRecorder::record);
        step();
    }

    // End point of a drag from kFrom, with the angle counter-clockwise from +x and 57.29578
    // degrees to the radian. For example, 90 degrees at length 300 gives about (540, 1260), and
    // 180 degrees gives about (240, 960).
    static glm::vec2 towards(float degrees, float length = 300.0f) {
        const float r = degrees / 57.29578f;
        return kFrom + length * glm::vec2(std::cos(r), std::sin(r));
    }

    void dragPointer(glm::vec2 to) {
        platform().pressPointer(kFrom);
        step();
        platform().movePointer((kFrom + to) * 0.5f);
        step();
        platform().releasePointer(to);
        step();
    }

    // The id 7 stays the same through all three phases, so they describe one finger.
    void swipeTouch(glm::vec2 to) {
        platform().setTouches({{7, engine::TouchPhase::Began, kFrom}});
        step();
        platform().setTouches({{7, engine::TouchPhase::Moved, (kFrom + to) * 0.5f}});
        step();
        platform().setTouches({{7, engine::TouchPhase::Ended, to}});
        step();
    }

    static constexpr glm::vec2 kFrom{540.0f, 960.0f};
    SwipeRecorder* recorder = nullptr;
};

struct AngleCase {
    float degrees;
    glm::vec3 expected; // kNone: nothing raised
};

// The sectors, bounds included, and the gaps and right-hand side between them.
const AngleCase kAngles[] = {
    {0.0f, kNone},   {30.0f, kNone},  {45.0f, kNone},  {59.8f, kNone},  {60.2f, kUp},    {90.0f, kUp},
    {119.8f, kUp},   {120.2f, kNone}, {135.0f, kNone}, {149.8f, kNone}, {150.2f, kLeft}, {180.0f, kLeft},
    {209.8f, kLeft}, {210.2f, kNone}, {225.0f, kNone}, {239.8f, kNone}, {240.2f, kDown}, {270.0f, kDown},
    {299.8f, kDown}, {300.2f, kNone}, {330.0f, kNone}, {359.5f, kNone},
};

// Drags stay 0.2 degrees away from the sector bounds, because an angle that has gone through cos,
// sin and float rounding may land on either side of an exact bound. Each angle runs once as a
// pointer drag and once as a touch, and either must raise at most one direction.
TEST_F(SwipeInputTest, PointerDragsAndTouchSwipesRaiseTheDirectionOfTheirSector) {
    for (const AngleCase& c : kAngles) {
        for (bool touch : {false, true}) {
            recorder->directions.clear();
            touch ? swipeTouch(towards(c.degrees)) : dragPointer(towards(c.degrees));
            if (c.expected == kNone) {
                EXPECT_TRUE(recorder->directions.empty()) << c.degrees << (touch ? " touch" : " pointer");
            } else {
                ASSERT_EQ(recorder->directions.size(), 1u) << c.degrees << (touch ? " touch" : " pointer");
                EXPECT_EQ(recorder->directions[0], c.expected) << c.degrees;
            }
        }
    }
}

// Passes exact angles straight to the sector function, which a drag with rounded end points could
// not do reliably.
TEST(SwipeSectors, BoundsAreIncluded) {
    using D = GameManager::Direction;
    const std::pair<float, D> bounds[] = {{60.0f, D::up},    {120.0f, D::up},   {150.0f, D::left},
                                          {210.0f, D::left}, {240.0f, D::down}, {300.0f, D::down}};
    for (const auto& [degrees, expected] : bounds) {
        EXPECT_EQ(swipeInput::directionOfAngle(degrees), expected) << degrees;
    }
}

// A drag of length 2 is enough for a direction. The tap and the last touch start and end at kFrom,
// so they have no movement to take an angle from.
TEST_F(SwipeInputTest, AShortDragCountsAndATapRaisesNothing) {
    dragPointer(towards(90.0f, 2.0f));
    ASSERT_EQ(recorder->directions.size(), 1u);
    EXPECT_EQ(recorder->directions[0], kUp);
    recorder->directions.clear();
    platform().tap(kFrom);
    step();
    swipeTouch(kFrom);
    EXPECT_TRUE(recorder->directions.empty());
}

TEST_F(SwipeInputTest, EachOfTheFiveKeysRaisesRightAndTwoKeysRaiseTwice) {
    for (engine::Key key : {engine::Key::LeftArrow, engine::Key::RightArrow, engine::Key::UpArrow,
                            engine::Key::DownArrow, engine::Key::Space}) {
        recorder->directions.clear();
        platform().pressKey(key);
        step();
        // Released before the next key, so that each pass holds one key only.
        platform().releaseKey(key);
        step();
        ASSERT_EQ(recorder->directions.size(), 1u) << static_cast<int>(key);
        EXPECT_EQ(recorder->directions[0], kRight);
    }
    recorder->directions.clear();
    platform().pressKey(engine::Key::Escape);
    platform().pressKey(engine::Key::A);
    step();
    EXPECT_TRUE(recorder->directions.empty());
    // Escape and A are still held here and must add nothing; the two new presses in one frame give
    // the two directions.
    platform().pressKey(engine::Key::Space);
    platform().pressKey(engine::Key::UpArrow);
    step();
    EXPECT_EQ(recorder->directions.size(), 2u);
}

// The first finger makes a full upward swipe, which alone would raise kUp, but the second is down
// from start to end.
TEST_F(SwipeInputTest, TwoFingersReportNoGesture) {
    platform().setTouches(
        {{1, engine::TouchPhase::Began, kFrom}, {2, engine::TouchPhase::Began, {100, 100}}});
    step();
    platform().setTouches(
        {{1, engine::TouchPhase::Ended, towards(90.0f)}, {2, engine::TouchPhase::Moved, {100, 120}}});
    step();
    EXPECT_TRUE(recorder->directions.empty());
}

// Pointer and touch input are handled independently, so one swipe reported both ways gives two
// events, both in the frame of the release.
TEST_F(SwipeInputTest, ATouchAlsoReportedAsPointerIsRaisedTwiceInTheSameFrame) {
    const glm::vec2 to = towards(180.0f);
    platform().pressPointer(kFrom);
    platform().setTouches({{1, engine::TouchPhase::Began, kFrom}});
    step();
    platform().movePointer(to);
    platform().setTouches({{1, engine::TouchPhase::Moved, to}});
    step();
    platform().releasePointer(to);
    platform().setTouches({{1, engine::TouchPhase::Ended, to}});
    step();
    ASSERT_EQ(recorder->directions.size(), 2u);
    EXPECT_EQ(recorder->directions[0], kLeft);
    EXPECT_EQ(recorder->directions[1], kLeft);
    EXPECT_EQ(recorder->frames[0], recorder->frames[1]);
}

TEST_F(SwipeInputTest, ADestroyedSubscriberIsDropped) {
    world().destroy(recorder->gameObject());
    step();
    platform().pressKey(engine::Key::Space);
    step(); // would call into the destroyed recorder
    // OnSwipe is shared by all tests in the process, so zero also requires that no earlier
    // fixture's recorder is still subscribed.
    EXPECT_EQ(swipeInput::OnSwipe.subscriberCount(), 0u);
}

} // namespace
} // namespace glintway
