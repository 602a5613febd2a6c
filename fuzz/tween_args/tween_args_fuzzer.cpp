// Tween requests built from fuzzed key/value lists, run in a headless world.
//
// Each input makes a fresh world with a tweened object (and a child, another
// object and a destroyed one to point at) and up to four requests. A request's
// table starts with swayLine::Params over fuzzed values (odd counts and keys
// that are not text included), gets the keys its kind reads (usually, and
// usually of the right kind) and more fuzzed pairs, and goes through one of
// the entry points. Then a chosen number of frames is ticked, with stalls,
// time-scale changes and writes into the running tables. Callbacks land on a
// receiver that chains a further request, destroys or deactivates objects.
// Errors the tween logs are expected results, and so is std::invalid_argument
// from building a table; an exception that the world has to catch and log, a
// crash, a sanitizer report or a hang is a finding.

#include "engine/Color.hpp"
#include "engine/Component.hpp"
#include "engine/GameObject.hpp"
#include "engine/Ref.hpp"
#include "engine/Transform.hpp"
#include "engine/Value.hpp"
#include "engine/World.hpp"
#include "fuzz/common/FuzzScratch.hpp"
#include "platform/headless/HeadlessPlatform.hpp"
#include "tween/TweenArgs.hpp"
#include "tween/swayLine.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using glintway::swayLine;
using glintway::TweenArgs;
using glintway::TweenTable;

constexpr std::array<std::string_view, 24> kKeys{"position",
                                                 "scale",
                                                 "from",
                                                 "to",
                                                 "duration",
                                                 "delay",
                                                 "easeType",
                                                 "isLocal",
                                                 "onUpdate",
                                                 "onComplete",
                                                 "onUpdateTarget",
                                                 "onCompleteTarget",
                                                 "onUpdateParams",
                                                 "onCompleteParams",
                                                 "id",
                                                 "target",
                                                 "index",
                                                 "valueType",
                                                 "functionType",
                                                 "functionSubType",
                                                 "onStart",
                                                 "onStartTarget",
                                                 "onStartParams",
                                                 "time"};

constexpr std::array<std::string_view, 32> kEasings{
    "linear",         "easeNone",         "easeIn",       "easeOut",       "easeInOut",       "easeInQuad",
    "easeOutQuad",    "easeInOutQuad",    "easeInCubic",  "easeOutCubic",  "easeInOutCubic",  "easeInQuart",
    "easeOutQuart",   "easeInOutQuart",   "easeInQuint",  "easeOutQuint",  "easeInOutQuint",  "easeInSine",
    "easeOutSine",    "easeInOutSine",    "easeInExpo",   "easeOutExpo",   "easeInOutExpo",   "easeInElastic",
    "easeOutElastic", "easeInOutElastic", "easeInBounce", "easeOutBounce", "easeInOutBounce", "easeInBack",
    "easeOutBack",    "easeInOutBack"};
constexpr std::array<std::string_view, 4> kFunctionTypes{"move", "scale", "value", "punch"};
constexpr std::array<std::string_view, 3> kSubTypes{"to", "by", ""};
constexpr std::array<std::string_view, 4> kValueTypes{"value", "color", "vector2", "Color"};

// Method names the receiver answers (and one it does not).
constexpr std::array<std::string_view, 10> kMethods{"OnAny",   "OnFloat", "OnVector3", "OnVector2",
                                                    "OnColor", "OnBare",  "OnChain",   "OnKill",
                                                    "OnHide",  "OnNobody"};

template <std::size_t N>
std::string pick(FuzzedDataProvider& in, const std::array<std::string_view, N>& names) {
    return std::string(names[in.ConsumeIntegralInRange<std::size_t>(0, N - 1)]);
}

float fuzzFloat(FuzzedDataProvider& in) {
    constexpr std::array<float, 14> special{0.0f,
                                            -0.0f,
                                            1.0f,
                                            -1.0f,
                                            0.5f,
                                            0.016f,
                                            1e-30f,
                                            1e30f,
                                            std::numeric_limits<float>::max(),
                                            std::numeric_limits<float>::lowest(),
                                            std::numeric_limits<float>::denorm_min(),
                                            std::numeric_limits<float>::infinity(),
                                            -std::numeric_limits<float>::infinity(),
                                            std::numeric_limits<float>::quiet_NaN()};
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
        return special[in.ConsumeIntegralInRange<std::size_t>(0, special.size() - 1)];
    case 1:
        return in.ConsumeFloatingPointInRange(-10.0f, 10.0f);
    default:
        return std::bit_cast<float>(in.ConsumeIntegral<std::uint32_t>());
    }
}

// Handles, not pointers: a callback may destroy any of these mid-run.
struct Scene {
    engine::Ref<engine::GameObject> target;
    engine::Ref<engine::GameObject> child;
    engine::Ref<engine::GameObject> other;
    engine::Ref<engine::GameObject> gone;
};

// Answers callbacks by name. Each one that starts or destroys something is
// bounded, so an input cannot make the run grow without end.
class Receiver : public engine::Component {
public:
    engine::Ref<engine::GameObject> victim;
    int chainsLeft = 3;
    int calls = 0;

    static void declareMessages(engine::MessageTable& t) {
        t.handle("OnAny", &Receiver::OnAny);
        t.handle("OnFloat", &Receiver::OnFloat);
        t.handle("OnVector3", &Receiver::OnVector3);
        t.handle("OnVector2", &Receiver::OnVector2);
        t.handle("OnColor", &Receiver::OnColor);
        t.handle("OnBare", &Receiver::OnBare);
        t.handle("OnChain", &Receiver::OnChain);
        t.handle("OnKill", &Receiver::OnKill);
        t.handle("OnHide", &Receiver::OnHide);
    }

    void OnAny(engine::Value v) { calls += v.empty() ? 1 : 2; }
    void OnFloat(float) { ++calls; }
    void OnVector3(glm::vec3) { ++calls; }
    void OnVector2(glm::vec2) { ++calls; }
    void OnColor(engine::Color) { ++calls; }
    void OnBare() { ++calls; }
    void OnChain() {
        if (chainsLeft > 0) {
            --chainsLeft;
            auto args = std::make_shared<TweenArgs>();
            args->add("position", glm::vec3(1.0f, 0.0f, 0.0f));
            args->add("duration", 0.05f);
            args->add("onComplete", "OnChain");
            swayLine::MoveBy(gameObject(), args);
        }
    }
    void OnKill() {
        if (victim) {
            world().destroy(*victim);
        }
    }
    void OnHide() { gameObject().setActive(!gameObject().activeSelf()); }
};

engine::Value fuzzValue(FuzzedDataProvider& in, Scene& scene) {
    switch (in.ConsumeIntegralInRange(0, 11)) {
    case 0:
        return {};
    case 1:
        switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
            return pick(in, kEasings);
        case 1:
            return pick(in, kFunctionTypes);
        case 2:
            return pick(in, kSubTypes);
        default:
            return pick(in, kValueTypes);
        }
    case 2:
        return pick(in, kMethods);
    case 3:
        return in.ConsumeRandomLengthString(32);
    case 4:
    case 5:
        return fuzzFloat(in);
    case 6:
        return in.ConsumeBool();
    case 7:
        return glm::vec2(fuzzFloat(in), fuzzFloat(in));
    case 8:
    case 9:
        return glm::vec3(fuzzFloat(in), fuzzFloat(in), fuzzFloat(in));
    case 10:
        return engine::Color(fuzzFloat(in), fuzzFloat(in), fuzzFloat(in), fuzzFloat(in));
    default:
        switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
            return engine::Value(scene.target);
        case 1:
            return engine::Value(scene.child);
        case 2:
            return engine::Value(scene.other);
        default:
            return engine::Value(scene.gone);
        }
    }
}

enum class Request { MoveTo, MoveBy, ScaleTo, ScaleBy, ValueTo, ColorTo, Vector2To, Launch, Bare };

engine::Value fuzzKey(FuzzedDataProvider& in, Scene& scene) {
    // Mostly a key the tween reads; now and then any value, which Params refuses.
    if (in.ConsumeIntegralInRange(0, 7) == 0) {
        return fuzzValue(in, scene);
    }
    return pick(in, kKeys);
}

// The table starts as swayLine::Params makes it (odd counts, keys that are not
// text and repeated keys included); throws std::invalid_argument as Params does.
TweenTable fromParams(FuzzedDataProvider& in, Scene& scene) {
    auto k = [&] {
        return fuzzKey(in, scene);
    };
    auto v = [&] {
        return fuzzValue(in, scene);
    };
    switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0:
        return swayLine::Params({});
    case 1:
        return swayLine::Params({k(), v()});
    case 2:
        return swayLine::Params({k(), v(), k(), v()});
    case 3:
        return swayLine::Params({k(), v(), k()});
    default:
        return swayLine::Params({k(), v(), k(), v(), k(), v(), k(), v()});
    }
}

// The keys a request of this kind reads, each usually present and usually of
// the right kind, so the input reaches the running tween rather than only the
// checks that refuse it.
void addExpected(FuzzedDataProvider& in, Scene& scene, TweenArgs& table, Request kind) {
    auto put = [&](std::string_view key, engine::Value right) {
        if (in.ConsumeIntegralInRange(0, 7) == 0 || table.has(key)) {
            return;
        }
        table.add(std::string(key),
                  in.ConsumeIntegralInRange(0, 7) == 0 ? fuzzValue(in, scene) : std::move(right));
    };
    auto method = [&] {
        return engine::Value(pick(in, kMethods));
    };
    auto vec3 = [&] {
        return engine::Value(glm::vec3(fuzzFloat(in), fuzzFloat(in), fuzzFloat(in)));
    };
    auto vec2 = [&] {
        return engine::Value(glm::vec2(fuzzFloat(in), fuzzFloat(in)));
    };
    auto color = [&] {
        return engine::Value(engine::Color(fuzzFloat(in), fuzzFloat(in), fuzzFloat(in), fuzzFloat(in)));
    };
    switch (kind) {
    case Request::MoveTo:
    case Request::MoveBy:
        put("position", vec3());
        put("isLocal", in.ConsumeBool());
        break;
    case Request::ScaleTo:
    case Request::ScaleBy:
        put("scale", vec3());
        break;
    case Request::ValueTo:
        put("onUpdate", method());
        put("from", fuzzFloat(in));
        put("to", fuzzFloat(in));
        break;
    case Request::ColorTo:
        put("onUpdate", method());
        put("from", color());
        put("to", color());
        break;
    case Request::Vector2To:
        put("onUpdate", method());
        put("from", vec2());
        put("to", vec2());
        put("index", fuzzFloat(in));
        break;
    case Request::Launch:
        put("functionType", pick(in, kFunctionTypes));
        put("functionSubType", pick(in, kSubTypes));
        put("valueType", pick(in, kValueTypes));
        put("position", vec3());
        put("scale", vec3());
        put("from", fuzzFloat(in));
        put("to", fuzzFloat(in));
        break;
    case Request::Bare:
        break;
    }
    put("duration", in.ConsumeBool() ? engine::Value(0.0f) : engine::Value(fuzzFloat(in)));
    put("easeType", pick(in, kEasings));
    put("onComplete", method());
}

// Params, then the expected keys, then further fuzzed pairs added the same
// way (a repeated key refuses the request, as in Params).
TweenTable fuzzTable(FuzzedDataProvider& in, Scene& scene, Request kind) {
    TweenTable table = fromParams(in, scene);
    if (!table) {
        return nullptr;
    }
    addExpected(in, scene, *table, kind);
    const int pairs = in.ConsumeIntegralInRange(0, 8);
    for (int i = 0; i < pairs && in.remaining_bytes() > 0; ++i) {
        std::string key = in.ConsumeBool() ? pick(in, kKeys) : in.ConsumeRandomLengthString(16);
        table->add(std::move(key), fuzzValue(in, scene));
    }
    return table;
}

void request(Request kind, engine::GameObject& object, const TweenTable& args) {
    switch (kind) {
    case Request::MoveTo:
        swayLine::MoveTo(object, args);
        break;
    case Request::MoveBy:
        swayLine::MoveBy(object, args);
        break;
    case Request::ScaleTo:
        swayLine::ScaleTo(object, args);
        break;
    case Request::ScaleBy:
        swayLine::ScaleBy(object, args);
        break;
    case Request::ValueTo:
        swayLine::ValueTo(object, args);
        break;
    case Request::ColorTo:
        swayLine::ColorTo(object, args);
        break;
    case Request::Vector2To:
        swayLine::Vector2To(object, args);
        break;
    case Request::Launch:
        swayLine::Launch(object, args);
        break;
    case Request::Bare:
        // A component not made by a request, with or without a table.
        object.addComponent<swayLine>(args);
        break;
    }
}

// The world catches what escapes a callback and logs it; for a tween that is
// a finding, not a result (swayLine reports bad requests as errors it logs).
void checkLog(engine::World& world) {
    for (const auto& entry : world.log().entries()) {
        if (entry.text.starts_with("Exception in ") || entry.text.starts_with("Task on ")) {
            std::fprintf(stderr, "tween_args: an exception escaped: %s\n", entry.text.c_str());
            std::abort();
        }
    }
    world.log().clear();
}

void run(FuzzedDataProvider& in) {
    engine::HeadlessPlatform platform(1.0 / 60.0);
    // Its folders in the fuzzer's scratch folder: "/nonexistent/..." was
    // made for real wherever the fuzzer may create folders.
    engine::WorldOptions options = glintway::fuzz::FuzzScratch::worldOptions();
    options.randomSeed = 12345;
    engine::World world(platform, options);

    engine::GameObject& target = world.createObject("target");
    engine::GameObject& child = world.createObject("child", &target);
    engine::GameObject& other = world.createObject("other");
    engine::GameObject& gone = world.createObject("gone");
    Scene scene{&target, &child, &other, &gone};
    world.destroy(gone);
    world.tick();

    target.transform().setPosition(glm::vec3(fuzzFloat(in), 1.0f, 2.0f));
    child.transform().setLocalPosition(glm::vec3(0.0f, 1.0f, 0.0f));
    target.addComponent<Receiver>().victim = in.ConsumeBool() ? &other : &target;
    other.addComponent<Receiver>().victim = &child;
    child.addComponent<Receiver>().victim = &child;

    // Requests are made before the first tick, so the objects are all alive.
    std::vector<TweenTable> tables;
    const int requests = in.ConsumeIntegralInRange(1, 4);
    for (int r = 0; r < requests; ++r) {
        const auto kind = static_cast<Request>(in.ConsumeIntegralInRange(0, static_cast<int>(Request::Bare)));
        engine::GameObject& object = in.ConsumeBool() ? target : child;
        TweenTable args;
        try {
            args = fuzzTable(in, scene, kind);
        } catch (const std::invalid_argument&) {
            // Refused like Params refuses: a repeated key or a key that is not text.
            continue;
        }
        request(kind, object, args);
        tables.push_back(std::move(args));
    }
    checkLog(world);

    const int frames = in.ConsumeIntegralInRange(1, 150);
    for (int f = 0; f < frames; ++f) {
        if (in.remaining_bytes() > 0) {
            switch (in.ConsumeIntegralInRange(0, 7)) {
            case 0:
                platform.stallNextFrame(in.ConsumeFloatingPointInRange(0.0, 5.0));
                break;
            case 1:
                world.setTimeScale(in.ConsumeFloatingPointInRange(0.0f, 10.0f));
                break;
            case 2: {
                // The caller still holds its table and may write to it mid-tween.
                if (!tables.empty()) {
                    const TweenTable& t =
                        tables[in.ConsumeIntegralInRange<std::size_t>(0, tables.size() - 1)];
                    if (t) {
                        t->set(pick(in, kKeys), fuzzValue(in, scene));
                    }
                }
                break;
            }
            default:
                break;
            }
        }
        world.tick();
        checkLog(world);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    run(in);
    return 0;
}
