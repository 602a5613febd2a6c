/*
 * Sends messages by name to objects, and raises typed events, then reads from the components what
 * arrived. A component class lists its handlers in the static declareMessages, and sendMessage
 * finds them by name, so a wrong argument shows up at run time as a logged error. An event instead
 * takes its subscribers as member functions, with the argument type fixed when the code is
 * compiled.
 */
#include "engine/Event.hpp"
#include "engine/World.hpp"
#include "tests/TestWorld.hpp"

#include <gtest/gtest.h>

#include <glm/vec3.hpp>

#include <stdexcept>
#include <string>

namespace {

class Receiver : public engine::Component {
public:
    int pings = 0;
    float lastFloat = 0.0f;
    glm::vec3 lastVector{0.0f};
    std::string lastText;

    // The table takes pointers to members, which carry no object; the component to call has to be
    // supplied when a message is sent. That is what lets copies of a prefab each change their own
    // state.
    static void declareMessages(engine::MessageTable& t) {
        t.handle("Ping", &Receiver::Ping);
        t.handle("TakeFloat", &Receiver::TakeFloat);
        t.handle("TakeVector", &Receiver::TakeVector);
        t.handle("TakeText", &Receiver::TakeText);
    }
    void Ping() { ++pings; }
    void TakeFloat(float v) { lastFloat = v; }
    void TakeVector(glm::vec3 v) { lastVector = v; }
    void TakeText(const std::string& s) { lastText = s; }
};

// Inherits its handlers.
class DerivedReceiver : public Receiver {};

class Swiper : public engine::Component {
public:
    std::vector<glm::vec3> got;
    void onSwipe(glm::vec3 v) { got.push_back(v); }
    std::vector<std::string> symbols;
    void symbol(std::string s) { symbols.push_back(std::move(s)); }
};

// Declares one name twice: only the first handler could ever be called.
class TwiceReceiver : public engine::Component {
public:
    static constexpr const char* kPing = "Ping";
    static void declareMessages(engine::MessageTable& t) {
        t.handle(kPing, &TwiceReceiver::Ping);
        t.handle(kPing, &TwiceReceiver::PingWithFloat);
    }
    void Ping() {}
    void PingWithFloat(float) {}
};

class MessageTest : public engine::TestWorld {};

} // namespace

TEST_F(MessageTest, ANameHandledTwiceInOneClassIsRefused) {
    engine::MessageTable table;
    table.handle("Ping", &Receiver::Ping);
    try {
        table.handle("Ping", &Receiver::TakeFloat);
        ADD_FAILURE() << "a second handler of Ping was taken";
    } catch (const std::invalid_argument& e) {
        // The message has to quote the name, so that whoever wrote the class can find the double
        // entry.
        EXPECT_NE(std::string(e.what()).find("\"Ping\""), std::string::npos) << e.what();
    }
    table.handle("TakeFloat", &Receiver::TakeFloat); // other names still go in
    EXPECT_TRUE(table.has("TakeFloat"));

    auto& o = world().createObject("o");
    // The refusal comes out of addComponent itself, and the object is left with no component
    // rather than a half-added one.
    EXPECT_THROW(o.addComponent<TwiceReceiver>(), std::invalid_argument);
    EXPECT_EQ(o.componentCount(), 0u);
}

TEST_F(MessageTest, HandlersWithAndWithoutAParameter) {
    auto& o = world().createObject("o");
    auto& r = o.addComponent<Receiver>();
    auto& d = o.addComponent<DerivedReceiver>();
    // One send reaches both components on the object, so r and d each count one ping.
    o.sendMessage("Ping", 3.0f); // an argument a handler without a parameter ignores
    o.sendMessage("TakeFloat", 2.5f);
    o.sendMessage("TakeVector", glm::vec3(1, 2, 3));
    // The literal is a const char*, yet it has to reach a handler that takes a std::string.
    o.sendMessage("TakeText", "hello");
    EXPECT_EQ(r.pings, 1);
    EXPECT_EQ(d.pings, 1);
    EXPECT_FLOAT_EQ(r.lastFloat, 2.5f);
    EXPECT_EQ(r.lastVector, glm::vec3(1, 2, 3));
    EXPECT_EQ(d.lastText, "hello");
    EXPECT_EQ(world().log().errorCount(), 0u);
}

TEST_F(MessageTest, AMismatchIsLoggedAndSkippedAndNoReceiverIsSilent) {
    auto& o = world().createObject("target");
    auto& r = o.addComponent<Receiver>();
    // A wrong type and a missing argument are one error each, hence the count of 2, and lastFloat
    // keeps its starting 0.
    o.sendMessage("TakeFloat", "not a float");
    o.sendMessage("TakeFloat"); // no argument at all
    EXPECT_FLOAT_EQ(r.lastFloat, 0.0f);
    EXPECT_EQ(world().log().errorCount(), 2u);
    EXPECT_TRUE(world().log().containsError("'target'"));
    world().log().clear();
    o.sendMessage("NoSuchMethod", 1.0f);
    // Counting entries of all levels, not just errors, shows that an unknown name leaves no
    // warning either; the log was cleared for this.
    EXPECT_EQ(world().log().entries().size(), 0u);
}

TEST_F(MessageTest, InactiveComponentsGetNoMessages) {
    auto& o = world().createObject("o");
    auto& r = o.addComponent<Receiver>();
    // The two sends cover both ways to be inactive: a disabled component on an active object, then
    // an enabled component on an inactive object.
    r.setEnabled(false);
    o.sendMessage("Ping");
    o.setActive(false);
    r.setEnabled(true);
    o.sendMessage("Ping");
    EXPECT_EQ(r.pings, 0);
}

TEST_F(MessageTest, InstantiatedCopiesCallTheirOwnHandlers) {
    auto& prefab = world().createPrefab("p");
    prefab.addComponent<Receiver>();
    auto& a = world().instantiate(prefab);
    auto& b = world().instantiate(prefab);
    a.sendMessage("Ping");
    EXPECT_EQ(a.getComponent<Receiver>()->pings, 1);
    EXPECT_EQ(b.getComponent<Receiver>()->pings, 0);
    EXPECT_EQ(prefab.getComponent<Receiver>()->pings, 0);
}

TEST_F(MessageTest, EventSkipsAndDropsDestroyedSubscribers) {
    engine::Event<glm::vec3> event;
    auto& a = world().createObject("a").addComponent<Swiper>();
    auto& b = world().createObject("b").addComponent<Swiper>();
    event.subscribe(a, &Swiper::onSwipe);
    event.subscribe(b, &Swiper::onSwipe);
    event.raise({1, 0, 0});
    world().destroy(a.gameObject());
    step();
    // Only b is read from here on, as the object of a has been destroyed. b hears both raises,
    // hence two entries.
    event.raise({0, 0, 1});
    EXPECT_EQ(b.got.size(), 2u);
    EXPECT_EQ(event.subscriberCount(), 1u);
}

TEST_F(MessageTest, EventWithABoundArgument) {
    engine::Event<> click;
    auto& s = world().createObject("k").addComponent<Swiper>();
    click.subscribe(s, &Swiper::symbol, std::string("q"));
    // The same object and method may be subscribed twice. Each entry keeps its own bound value,
    // and they are called in the order they were added.
    click.subscribe(s, &Swiper::symbol, "backspace");
    click.raise();
    EXPECT_EQ(s.symbols, (std::vector<std::string>{"q", "backspace"}));
}
