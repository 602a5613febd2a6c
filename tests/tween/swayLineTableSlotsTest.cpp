#include "tween/swayLine.hpp"

#include "TweenProbe.hpp"
#include "tests/TestWorld.hpp"

#include <gtest/gtest.h>

#include <glm/vec3.hpp>

#include <stdexcept>
#include <string>

using glintway::swayLine;
using glintway::TweenArgs;
using glintway::TweenTable;
using tweentest::Probe;

namespace {

TEST(TweenArgsSlots, ASlotHoldsAsKeysAreAddedAndCountsItsWrites) {
    TweenArgs t;
    t.add("a", 1.0f);
    t.add("b", std::string("x"));
    const std::size_t a = t.slotOf("a");
    const std::size_t b = t.slotOf("b");
    ASSERT_NE(a, TweenArgs::npos);
    ASSERT_NE(b, TweenArgs::npos);
    EXPECT_EQ(t.slotOf("c"), TweenArgs::npos);
    EXPECT_EQ(t.versionAt(a), 0u);

    // Later keys, and writes through either path, leave the slots where they are.
    const std::size_t c = t.setSlot("c", true);
    EXPECT_EQ(t.slotOf("c"), c);
    t.set("a", 2.0f);
    t.setAt(a, 3.0f);
    EXPECT_EQ(t.setSlot("a", 4.0f), a);
    for (int i = 0; i < 20; ++i) {
        t.set("k" + std::to_string(i), static_cast<float>(i));
    }
    EXPECT_EQ(t.slotOf("a"), a);
    EXPECT_EQ(t.slotOf("b"), b);
    EXPECT_EQ(*t.at(a).getIf<float>(), 4.0f);
    EXPECT_EQ(*t.at(b).getIf<std::string>(), "x");
    EXPECT_EQ(t.versionAt(a), 3u);
    EXPECT_EQ(t.versionAt(b), 0u);
    EXPECT_THROW(t.add("b", 1.0f), std::invalid_argument);
}

// The engine's own keys are matched by their exact spelling only: each name
// gives its key, and any other spelling (a case, a letter, a length off) is a
// key of the caller's, kept as text.
TEST(TweenArgsSlots, EveryKnownKeyIsItsOwnNameAndNoOtherSpelling) {
    for (std::size_t k = 0; k < TweenArgs::kKnownKeys; ++k) {
        const auto key = static_cast<TweenArgs::Key>(k);
        const std::string name(TweenArgs::keyName(key));
        EXPECT_EQ(TweenArgs::knownKey(name), k) << name;
        std::string other = name;
        other[0] = static_cast<char>(other[0] ^ 0x20); // the first letter's case
        EXPECT_EQ(TweenArgs::knownKey(other), TweenArgs::kKnownKeys) << other;
        EXPECT_EQ(TweenArgs::knownKey(name + "s"), TweenArgs::kKnownKeys) << name;
        EXPECT_EQ(TweenArgs::knownKey(name.substr(0, name.size() - 1)), TweenArgs::kKnownKeys) << name;
        other = name;
        other.back() = static_cast<char>(other.back() + 1);
        EXPECT_EQ(TweenArgs::knownKey(other), TweenArgs::kKnownKeys) << other;

        // Set by name and read by key, or the other way round: one entry.
        TweenArgs t;
        t.set(name, 1.0f);
        t.set(key, 2.0f);
        EXPECT_EQ(t.size(), 1u);
        EXPECT_EQ(*t.getIf<float>(name), 2.0f);
        EXPECT_THROW(t.add(name, 3.0f), std::invalid_argument);
    }
    EXPECT_EQ(TweenArgs::knownKey(""), TweenArgs::kKnownKeys);
    EXPECT_EQ(TweenArgs::knownKey("onCompleteParamsX"), TweenArgs::kKnownKeys);
}

// A table holds a dozen entries inside itself and more beside: entries of
// every kind live and are read back on either side of that line.
TEST(TweenArgsSlots, EntriesBeyondTheFirstDozenAreKeptAlike) {
    TweenArgs t;
    for (int i = 0; i < 40; ++i) {
        const std::string key = "key" + std::to_string(i);
        if (i % 3 == 0) {
            t.add(key, std::string(40, static_cast<char>('a' + i % 26))); // text on the heap
        } else {
            t.add(key, static_cast<float>(i));
        }
    }
    t.set("position", glm::vec3(1, 2, 3));
    for (int i = 0; i < 40; ++i) {
        const std::string key = "key" + std::to_string(i);
        if (i % 3 == 0) {
            EXPECT_EQ(*t.getIf<std::string>(key), std::string(40, static_cast<char>('a' + i % 26)));
        } else {
            EXPECT_EQ(*t.getIf<float>(key), static_cast<float>(i));
        }
    }
    EXPECT_EQ(*t.getIf<glm::vec3>(TweenArgs::Key::position), glm::vec3(1, 2, 3));
    EXPECT_EQ(t.size(), 41u);
}

// What the caller writes into a running tween's table reaches it from the
// next frame on, though the tween reads its keys by slot.
class swayLineTableSlots : public engine::TestWorld {
protected:
    swayLineTableSlots() { stepPerTick(); } // a step a tick: one update each
    swayLine& running(engine::GameObject& o) {
        auto* s = o.getComponent<swayLine>();
        EXPECT_NE(s, nullptr);
        for (int i = 0; i < 10 && s != nullptr && !s->isRunning; ++i) {
            step();
        }
        EXPECT_TRUE(s != nullptr && s->isRunning);
        return *s;
    }
};

TEST_F(swayLineTableSlots, CallbackEntriesWrittenMidwayAreFollowed) {
    auto& mover = world().createObject("mover");
    auto& first = world().createObject("first").addComponent<Probe>();
    auto& second = world().createObject("second").addComponent<Probe>();
    const TweenTable args = swayLine::Params({"position", glm::vec3(10, 0, 0), "duration", 100.0f});
    swayLine::MoveTo(mover, args);
    (void)running(mover);
    step(2);
    EXPECT_TRUE(first.updates.empty());

    // A callback the table did not have when the tween started.
    args->set("onUpdate", "OnTweenUpdate");
    args->set("onUpdateTarget", first.gameObject());
    step(3);
    EXPECT_EQ(first.updates.size(), 3u);
    ASSERT_TRUE(first.updates.back().is<glm::vec3>());
    EXPECT_GT(first.updates.back().getIf<glm::vec3>()->x, 0.0f);

    // Another method, then another receiver.
    args->set("onUpdate", "OnBare");
    step(2);
    EXPECT_EQ(first.updates.size(), 3u);
    EXPECT_EQ(first.bare, 2);
    args->set("onUpdateTarget", second.gameObject());
    step(2);
    EXPECT_EQ(first.bare, 2);
    EXPECT_EQ(second.bare, 2);

    // A receiver entry that holds no object stops the callback (said once).
    args->set("onUpdateTarget", 5.0f);
    step(2);
    EXPECT_EQ(second.bare, 2);
    EXPECT_EQ(world().log().errorCount(), 1u);
}

TEST_F(swayLineTableSlots, IsLocalAndValueTypeWrittenMidwayAreFollowed) {
    auto& parent = world().createObject("parent");
    parent.transform().setPosition(glm::vec3(100, 0, 0));
    auto& child = world().createObject("child", &parent);
    const TweenTable move = swayLine::Params({"position", glm::vec3(0, 0, 0), "duration", 100.0f});
    swayLine::MoveTo(child, move);
    (void)running(child);
    step();
    // World position: the child stands near the world origin.
    EXPECT_NEAR(child.transform().position().x, 100.0f * (1.0f - 3.0f / 6000.0f), 0.5f);
    move->set("isLocal", true);
    step();
    // Now the same value is written relative to the parent.
    EXPECT_NEAR(child.transform().localPosition().x, 100.0f * (1.0f - 4.0f / 6000.0f), 0.5f);

    auto& holder = world().createObject("holder");
    auto& probe = holder.addComponent<Probe>();
    const TweenTable value =
        swayLine::Params({"from", 0.0f, "to", 60.0f, "duration", 100.0f, "onUpdate", "OnTweenUpdate"});
    swayLine::ValueTo(holder, value);
    (void)running(holder);
    step();
    ASSERT_FALSE(probe.updates.empty());
    EXPECT_TRUE(probe.updates.back().is<float>());
    // A kind it cannot compute: the callback still comes, with no value.
    value->set("valueType", "nothing");
    step();
    EXPECT_TRUE(probe.updates.back().is<std::monostate>());
    value->set("valueType", "value");
    step();
    EXPECT_TRUE(probe.updates.back().is<float>());
}

} // namespace
