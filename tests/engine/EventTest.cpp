/*
 * Raises events into listener components that throw, clear the event or have been destroyed, then
 * checks who heard and how many subscribers are left. A listener counts the call before it does
 * anything else, so a call that ends in a throw is counted too. The listeners belong to the test
 * world, while each event is a local of its test.
 */
#include "engine/Event.hpp"
#include "engine/World.hpp"
#include "tests/TestWorld.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class Listener : public engine::Component {
public:
    int heard = 0;
    bool throws = false;
    engine::Event<int>* clearOnHear = nullptr;
    void hear(int) {
        ++heard;
        if (clearOnHear != nullptr) {
            // This runs inside raise(), so the event loses its subscribers while it is still
            // calling them.
            clearOnHear->clear();
        }
        if (throws) {
            throw std::runtime_error("listener broke");
        }
    }
};

class EventTest : public engine::TestWorld {
protected:
    Listener& listener(const char* name) { return world().createObject(name).addComponent<Listener>(); }
};

TEST_F(EventTest, ASubscriberThatThrowsIsLoggedAndTheOthersStillHear) {
    engine::Event<int> event;
    auto& bad = listener("bad");
    bad.throws = true;
    auto& good = listener("good");
    event.subscribe(bad, &Listener::hear);
    event.subscribe(good, &Listener::hear);
    // Three raises show that a throw does not unsubscribe the thrower: it is called again each
    // time.
    for (int i = 0; i < 3; ++i) {
        event.raise(i);
    }
    EXPECT_EQ(bad.heard, 3);
    EXPECT_EQ(good.heard, 3);
    EXPECT_TRUE(world().log().containsError("listener broke"));
    // Still tidy after the throws: a removed subscriber is dropped.
    event.unsubscribe(bad);
    EXPECT_EQ(event.subscriberCount(), 1u);
    event.raise(9);
    EXPECT_EQ(bad.heard, 3);
    EXPECT_EQ(good.heard, 4);
}

TEST_F(EventTest, ClearingWhileRaisingStopsTheRestSafely) {
    engine::Event<int> event;
    auto& first = listener("first");
    auto& second = listener("second");
    first.clearOnHear = &event;
    event.subscribe(first, &Listener::hear);
    event.subscribe(second, &Listener::hear);
    // first is called first and clears the event, so the raise ends before it reaches second.
    event.raise(1);
    EXPECT_EQ(first.heard, 1);
    EXPECT_EQ(second.heard, 0);
    EXPECT_EQ(event.subscriberCount(), 0u);
}

TEST_F(EventTest, ADestroyedSubscriberIsSkippedAndDropped) {
    engine::Event<int> event;
    auto& gone = listener("gone");
    auto& stays = listener("stays");
    event.subscribe(gone, &Listener::hear);
    event.subscribe(stays, &Listener::hear);
    world().destroy(gone.gameObject());
    step();
    // Nothing unsubscribed gone; the count of 1 after this raise shows that its entry went all the
    // same.
    event.raise(1);
    EXPECT_EQ(stays.heard, 1);
    EXPECT_EQ(event.subscriberCount(), 1u);
}

} // namespace
