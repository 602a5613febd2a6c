/*
 * Runs tweens as components that share an argument table with the caller. A request such as
 * MoveTo() writes its kind into the table, and Launch() adds a component to the target. onCreate()
 * copies the settings out, setupTween() then picks the curve and captures the start and the
 * change, at the first frame or after the delay, and onFrame() advances time, applies the eased
 * value and sends the update message. Reaching the duration applies a last exact value, sends the
 * completion message and schedules removal. Arguments of the wrong kind abandon the tween before
 * it runs, while a bad callback entry stops just that callback.
 */
#include "tween/swayLine.hpp"

#include "engine/BlockPoolAllocator.hpp"
#include "engine/Log.hpp"
#include "engine/Transform.hpp"
#include "engine/World.hpp"

#include <fmt/format.h>
#include <unistd.h>
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/random.h>
#endif
#include <uuid/uuid.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace glintway {

namespace {

using Key = TweenArgs::Key;

// Keys every request's table ends up with besides the caller's: "id",
// "target", "functionType", "functionSubType", "valueType", "onUpdateParams".
constexpr std::size_t kKeysAddedByRequest = 6;

// Pairs the spelling used in a request with its function. A name without a row here is no error:
// getEasingMethod() falls back to easeNone.
struct NamedCurve {
    std::string_view name;
    EasingMethod curve;
};

// Exact, case-sensitive; "easeIn", "easeOut" and "easeInOut" are linear.
constexpr std::array<NamedCurve, 31> kCurves{{
    {"easeNone", &swayLine::easeNone},
    {"easeIn", &swayLine::easeNone},
    {"easeOut", &swayLine::easeNone},
    {"easeInOut", &swayLine::easeNone},
    {"easeInQuad", &swayLine::easeInQuad},
    {"easeOutQuad", &swayLine::easeOutQuad},
    {"easeInOutQuad", &swayLine::easeInOutQuad},
    {"easeInCubic", &swayLine::easeInCubic},
    {"easeOutCubic", &swayLine::easeOutCubic},
    {"easeInOutCubic", &swayLine::easeInOutCubic},
    {"easeInQuart", &swayLine::easeInQuart},
    {"easeOutQuart", &swayLine::easeOutQuart},
    {"easeInOutQuart", &swayLine::easeInOutQuart},
    {"easeInQuint", &swayLine::easeInQuint},
    {"easeOutQuint", &swayLine::easeOutQuint},
    {"easeInOutQuint", &swayLine::easeInOutQuint},
    {"easeInSine", &swayLine::easeInSine},
    {"easeOutSine", &swayLine::easeOutSine},
    {"easeInOutSine", &swayLine::easeInOutSine},
    {"easeInExpo", &swayLine::easeInExpo},
    {"easeOutExpo", &swayLine::easeOutExpo},
    {"easeInOutExpo", &swayLine::easeInOutExpo},
    {"easeInElastic", &swayLine::easeInElastic},
    {"easeOutElastic", &swayLine::easeOutElastic},
    {"easeInOutElastic", &swayLine::easeInOutElastic},
    {"easeInBounce", &swayLine::easeInBounce},
    {"easeOutBounce", &swayLine::easeOutBounce},
    {"easeInOutBounce", &swayLine::easeInOutBounce},
    {"easeInBack", &swayLine::easeInBack},
    {"easeOutBack", &swayLine::easeOutBack},
    {"easeInOutBack", &swayLine::easeInOutBack},
}};

// The kernel's random bytes, all `n` of them; false when it gives none.
bool fillRandom(unsigned char* out, std::size_t n) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    // One call for the lot (getentropy stops at 256 bytes a call).
    while (n > 0) {
        // The kernel may hand over fewer bytes than asked, so the loop moves on by what it got and
        // asks for the rest.
        const ssize_t got = getrandom(out, n, 0);
        // A signal interrupted the call before it gave anything; the same request is simply
        // repeated.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // On failure the buffer may be partly filled, so the caller must discard all of it.
        if (got <= 0) {
            return false;
        }
        out += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
#else
    // A 4096-byte request takes 16 calls here; the minimum trims the last piece when `n` is not a
    // multiple of 256.
    for (std::size_t at = 0; at < n; at += 256) {
        if (getentropy(out + at, std::min<std::size_t>(256, n - at)) != 0) {
            return false;
        }
    }
    return true;
#endif
}

// The move and the scale tween of a tile run the same exponential curve over
// the same times, one after the other in each step: the second finds the
// power of two the first one took. Keyed by the exact bits of the curve's
// inputs, so a hit is the number the call would give. Per thread: the
// leaderboard replays runs on several at once.
struct LastPower {
    // t's bits, then d's; all ones would be a NaN duration, which never runs.
    std::uint64_t key = ~std::uint64_t{0};
    // Meaningful only together with `key`; the starting zero is not used, because no running tween
    // matches the starting key.
    float value = 0.0f;
};
// The two curves need separate memories because the same times give different exponents: at t =
// 0.25 and d = 1, ease-in takes 2^-7.5 and ease-out 2^-2.5.
thread_local LastPower gLastInExpo;
thread_local LastPower gLastOutExpo;

// The path for a miss, replacing the one remembered result. `y` must follow entirely from the
// times packed into `key`, otherwise a later hit would return the power of some other exponent.
[[gnu::noinline]] float powerOfTwo(LastPower& last, std::uint64_t key, float y) {
    last.key = key;
    last.value = std::exp2(y);
    return last.value;
}

// Time goes in the upper 32 bits and duration in the lower. Comparing bits is stricter than
// comparing floats: 0.0 and -0.0 differ here, which costs a recalculation but can't give a wrong
// result.
std::uint64_t keyOf(float t, float d) {
    return (std::uint64_t{std::bit_cast<std::uint32_t>(t)} << 32) | std::bit_cast<std::uint32_t>(d);
}

// The curves by the length of their names, so that a name is compared with
// the few of its length (a tween looks its curve up when it starts).
struct CurvesOfLength {
    // Indices into kCurves, of which the first `count` are valid. The fullest length is 11, with
    // seven names, so one place is still free there.
    std::array<std::uint8_t, 8> curves{};
    std::uint8_t count = 0;
};
// The length of "easeInOutElastic". The table has one row more than this, so a name's length
// serves directly as its row number.
constexpr std::size_t kLongestCurveName = 16;

// Evaluated at compile time, so a ninth name of one length, or a name above kLongestCurveName, is
// an out-of-range access that breaks the build instead of corrupting the table.
constexpr std::array<CurvesOfLength, kLongestCurveName + 1> curvesByLength() {
    std::array<CurvesOfLength, kLongestCurveName + 1> table{};
    for (std::size_t k = 0; k < kCurves.size(); ++k) {
        CurvesOfLength& of = table[kCurves[k].name.size()];
        of.curves[of.count++] = static_cast<std::uint8_t>(k);
    }
    return table;
}
constexpr std::array<CurvesOfLength, kLongestCurveName + 1> kCurvesByLength = curvesByLength();

// 16 random bytes as the 36 characters of an identifier, hyphens after the
// 4th, 6th, 8th and 10th byte.
std::string identifierText(const unsigned char (&bytes)[16]) {
    static constexpr char kHex[] = "0123456789abcdef";
    // 32 digits and 4 hyphens. The text starts as all hyphens, so stepping over a position in the
    // loop is enough to leave one there.
    std::string text(36, '-');
    std::size_t at = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            ++at;
        }
        // High half first: the byte 0xA7 becomes "a7".
        text[at++] = kHex[bytes[i] >> 4];
        text[at++] = kHex[bytes[i] & 0x0F];
    }
    return text;
}

// A null pointer stands for a key that is not in the table, and error texts then read "not
// nothing" instead of failing on the null.
const char* kindOf(const engine::Value* v) {
    return v != nullptr ? v->kindName() : "nothing";
}

} // namespace

// --- Requests ------------------------------------------------------------

TweenTable swayLine::Params(std::initializer_list<engine::Value> pairs) {
    // An odd count is reported and yields a null table, which every request function ignores, so
    // the game goes on without the tween. A key that is not text, or one given twice, throws
    // instead.
    if (pairs.size() % 2 != 0) {
        engine::logError("SwayLine Error: Hash requires an even number of arguments!");
        return nullptr;
    }
    auto table = std::allocate_shared<TweenArgs>(engine::BlockPoolAllocator<TweenArgs>());
    // Three pairs ask for 3 + 6 = 9 entries and stay inside the table; from seven pairs on, the
    // overflow vector is reserved once here.
    table->reserve(pairs.size() / 2 + kKeysAddedByRequest);
    std::size_t index = 0;
    // `index` counts arguments, not pairs, so the second pair's key is reported at position 2.
    for (auto it = pairs.begin(); it != pairs.end(); it += 2, index += 2) {
        const auto* key = it->getIf<std::string>();
        if (key == nullptr) {
            throw std::invalid_argument(fmt::format("SwayLine Error: the key at position {} is {}, not text.",
                                                    index, it->kindName()));
        }
        table->add(*key, *(it + 1));
    }
    return table;
}

// Writes into the caller's own table, replacing any functionType or functionSubType already there.
// For "to", "position" is the destination.
void swayLine::MoveTo(engine::GameObject& target, const TweenTable& args) {
    if (!args) {
        return;
    }
    args->set(Key::functionType, "move");
    args->set(Key::functionSubType, "to");
    Launch(target, args);
}

// For "by", "position" is the distance to travel: from x = 1 with a position of x = 3 the object
// ends at 4, where MoveTo() would end at 3.
void swayLine::MoveBy(engine::GameObject& target, const TweenTable& args) {
    if (!args) {
        return;
    }
    args->set(Key::functionType, "move");
    args->set(Key::functionSubType, "by");
    Launch(target, args);
}

void swayLine::ScaleTo(engine::GameObject& target, const TweenTable& args) {
    if (!args) {
        return;
    }
    args->set(Key::functionType, "scale");
    args->set(Key::functionSubType, "to");
    Launch(target, args);
}

// The "scale" argument is added to the current scale, not multiplied: 1 by 0.5 ends at 1.5.
void swayLine::ScaleBy(engine::GameObject& target, const TweenTable& args) {
    if (!args) {
        return;
    }
    args->set(Key::functionType, "scale");
    args->set(Key::functionSubType, "by");
    Launch(target, args);
}

// Tests presence only. The kinds of "from" and "to", and the "index" that a 2-vector tween needs
// as well, are checked by generateValueTween() when the tween starts.
bool swayLine::hasValueArguments(const TweenTable& args, std::string_view request) {
    if (args->has(Key::onUpdate) && args->has(Key::from) && args->has(Key::to)) {
        return true;
    }
    engine::logError(fmt::format(
        "SwayLine Error: {}() requires an 'onupdate' callback function and a 'from' and 'to' property.",
        request));
    return false;
}

void swayLine::ValueTo(engine::GameObject& target, const TweenTable& args) {
    if (!args || !hasValueArguments(args, "ValueTo")) {
        return;
    }
    args->set(Key::valueType, "value");
    args->set(Key::functionType, "value");
    args->set(Key::functionSubType, "to");
    Launch(target, args);
}

// Shares the functionType "value" with ValueTo() and Vector2To(); valueType is what tells the
// three apart in generateValueTween() and doValueTween().
void swayLine::ColorTo(engine::GameObject& target, const TweenTable& args) {
    if (!args || !hasValueArguments(args, "ColorTo")) {
        return;
    }
    args->set(Key::valueType, "color");
    args->set(Key::functionType, "value");
    args->set(Key::functionSubType, "to");
    Launch(target, args);
}

void swayLine::Vector2To(engine::GameObject& target, const TweenTable& args) {
    if (!args || !hasValueArguments(args, "Vector2To")) {
        return;
    }
    args->set(Key::valueType, "vector2");
    args->set(Key::functionType, "value");
    args->set(Key::functionSubType, "to");
    Launch(target, args);
}

// "id" and "target" are filled in only when the caller left them out, so a table launched a second
// time keeps its first identifier. The component goes on the `target` parameter, whatever the
// table's "target" entry says.
void swayLine::Launch(engine::GameObject& target, const TweenTable& args) {
    if (!args) {
        return;
    }
    if (!args->has(Key::id)) {
        args->set(Key::id, GenerateID());
    }
    if (!args->has(Key::target)) {
        args->set(Key::target, target);
    }
    // The table goes straight to its component; no class-level list keeps it.
    target.addComponent<swayLine>(args);
}

std::string swayLine::GenerateID() {
    // uuid_generate_random makes six system calls per identifier (several
    // microseconds where those are slow), and every request takes one: draw
    // the kernel's random bytes 4 KiB at a time instead (a replay makes a few
    // thousand tweens) and lay them out as the same version-4 identifier.
    struct Pool {
        std::array<unsigned char, 4096> bytes{};
        // Starts as fully used, which makes the first call on each thread fill the pool. One fill
        // serves 4096 / 16 = 256 identifiers.
        std::size_t used = sizeof(bytes);
    };
    thread_local Pool pool;
    uuid_t uuid;
    if (pool.used + sizeof(uuid) > pool.bytes.size()) {
        // When the fill fails the pool is marked as used up, so this call takes the library's
        // route below and the next one tries the kernel again.
        pool.used = fillRandom(pool.bytes.data(), pool.bytes.size()) ? 0 : pool.bytes.size();
    }
    if (pool.used + sizeof(uuid) <= pool.bytes.size()) {
        std::memcpy(uuid, pool.bytes.data() + pool.used, sizeof(uuid));
        pool.used += sizeof(uuid);
        uuid[6] = static_cast<unsigned char>((uuid[6] & 0x0F) | 0x40); // version 4
        uuid[8] = static_cast<unsigned char>((uuid[8] & 0x3F) | 0x80); // RFC 4122 variant
    } else {
        uuid_generate_random(uuid);
    }
    // uuid_unparse_lower's layout, without its formatting calls.
    return identifierText(uuid);
}

// --- Lifecycle -------------------------------------------------------------

void swayLine::onCreate() {
    // Duration, delay, curve name and function type are copied here, so changing them in the table
    // afterwards has no effect on this tween. Positions, scales and values are read later, in
    // setupTween().
    getEasingArguments();
}

void swayLine::onFirstFrame() {
    if (abandoned_) {
        return;
    }
    // Zero or a negative delay takes the immediate path below. During a wait isRunning has not
    // been set by setupTween() yet, so onFrame() returns early.
    if (delay > 0.0f) {
        startTask(startTween());
        return;
    }
    // No delay: the tween runs from this very step (this step's onFrame
    // follows), so a chain of tweens, one started by the last one's end,
    // loses no step between them.
    setupTween();
}

engine::ResumableTask swayLine::startTween() {
    // The start value is taken after the wait, from wherever the object then is.
    co_await engine::waitSeconds(delay);
    setupTween();
}

void swayLine::onFrame() {
    if (!isRunning) {
        return;
    }
    // Time moves before the value is computed, so the first step already shows one frame of
    // progress.
    time += world().deltaTime();
    if (time >= duration) {
        // Cleared before the completion callback runs. This step sends no update message; the last
        // value is applied and stored by doTweenComplete().
        isRunning = false;
        doTweenComplete();
        world().destroy(*this, 1.0f);
        // Its last second is idle: no call each step to find that out.
        setFrameCalls(false);
        return;
    }
    if (doTween != nullptr) {
        (this->*doTween)();
    }
    // Most tweens have no update callback: known here without a call.
    if (tweenArgs->has(Key::onUpdate)) {
        // Must follow the apply step, which has just stored this frame's value under
        // "onUpdateParams" for the message to carry.
        deliverUpdate();
    }
}

// Gives up for good: abandoned_ stops onFirstFrame() and setupTween(), and isRunning stops
// onFrame(). Removal is requested without the one-second wait of a finished tween. Callers have to
// return afterwards, as the rest of their setup no longer applies.
void swayLine::abandon() {
    abandoned_ = true;
    isRunning = false;
    doTween = nullptr;
    world().destroy(*this);
}

template <class T>
const T* swayLine::require(Key key, std::string_view expected) {
    return require<T>(tweenArgs->get(key), key, expected);
}

template <class T>
const T* swayLine::require(const engine::Value* v, Key key, std::string_view expected) {
    // The kind must match exactly; the text "2" is not converted to a float. The result points
    // into the table's own entry, so use it before anything writes to the table.
    const T* value = v != nullptr ? v->getIf<T>() : nullptr;
    if (value == nullptr) {
        world().log().logError(
            fmt::format("SwayLine Error: '{}' must hold {}, not {}; the tween does not run.",
                        TweenArgs::keyName(key), expected, kindOf(v)));
    }
    return value;
}

void swayLine::getEasingArguments() {
    if (!tweenArgs) {
        // A bare component (not made by a request) has nothing to run.
        abandoned_ = true;
        return;
    }
    assignTextForm(id, tweenArgs->get(Key::id));
    if (const engine::Value* ease = tweenArgs->get(Key::easeType)) {
        assignTextForm(easingType, ease);
    } else {
        // No curve has this name, so getEasingMethod() keeps its default, easeNone.
        easingType = "linear";
    }
    if (const engine::Value* v = tweenArgs->get(Key::delay)) {
        const float* d = require<float>(v, Key::delay, "a float");
        // The functions' kind is read further down, so after a bad delay or duration those fields
        // stay unset; the abandoned_ flag keeps them from being used.
        if (d == nullptr) {
            abandon();
            return;
        }
        delay = *d;
    } else {
        delay = 0.0f;
    }
    if (const engine::Value* v = tweenArgs->get(Key::duration)) {
        const float* d = require<float>(v, Key::duration, "a float");
        if (d == nullptr) {
            abandon();
            return;
        }
        duration = *d;
    } else {
        duration = 1.0f;
    }
    assignTextForm(functionType, tweenArgs->get(Key::functionType));
    assignTextForm(functionSubType, tweenArgs->get(Key::functionSubType));
}

// An absent value empties `out`, so no earlier text survives. Values that are not text are
// accepted and converted, unlike those that go through require().
void swayLine::assignTextForm(std::string& out, const engine::Value* v) {
    if (v == nullptr) {
        out.clear();
    } else if (const auto* text = v->getIf<std::string>()) {
        out = *text;
    } else {
        out = TweenArgs::textOf(*v);
    }
}

void swayLine::setupTween() {
    if (abandoned_) {
        return;
    }
    getEasingMethod();
    getTweenType();
    // getTweenType() may have abandoned the tween and reported why. Without this second test the
    // null doTween would add a misleading message about an unknown functionType.
    if (abandoned_) {
        return;
    }
    if (doTween == nullptr) {
        world().log().logError(
            fmt::format("SwayLine Error: unknown functionType '{}'; the tween does not run.", functionType));
        abandon();
        return;
    }
    // Set last, once the curve, the captured values and the apply step are all in place, because
    // onFrame() uses them as soon as this is true.
    isRunning = true;
}

void swayLine::getEasingMethod() {
    ease = &swayLine::easeNone;
    // Keeps the length within kCurvesByLength. A longer name can't match any curve and stays
    // linear.
    if (easingType.size() > kLongestCurveName) {
        return;
    }
    const CurvesOfLength& of = kCurvesByLength[easingType.size()];
    for (std::uint8_t i = 0; i < of.count; ++i) {
        const NamedCurve& c = kCurves[of.curves[i]];
        // Lengths are equal already, since the row holds only names of this size, so comparing the
        // bytes settles it.
        if (std::memcmp(c.name.data(), easingType.data(), easingType.size()) == 0) {
            ease = c.curve;
            return;
        }
    }
}

// The apply step is set only after its capture succeeded. A functionType matching none of the
// three leaves doTween untouched, and setupTween() reports it.
void swayLine::getTweenType() {
    if (functionType == "move") {
        if (generateMoveTween()) {
            doTween = &swayLine::doMoveTween;
        } else {
            abandon();
        }
    } else if (functionType == "scale") {
        if (generateScaleTween()) {
            doTween = &swayLine::doScaleTween;
        } else {
            abandon();
        }
    } else if (functionType == "value") {
        if (generateValueTween()) {
            doTween = &swayLine::doValueTween;
        } else {
            abandon();
        }
    }
}

// --- Capture ---------------------------------------------------------------

bool swayLine::generateMoveTween() {
    bool local = isLocal;
    if (tweenArgs->has(Key::isLocal)) {
        const bool* flag = require<bool>(Key::isLocal, "a boolean");
        if (flag == nullptr) {
            return false;
        }
        // The table's flag overrides the component's isLocal field, here and in
        // useLocalPosition(). Here a flag of the wrong kind stops the tween.
        local = *flag;
    }
    const bool to = functionSubType == "to";
    const bool by = functionSubType == "by";
    const glm::vec3* position = nullptr;
    if (to || by) {
        position = require<glm::vec3>(Key::position, "a 3-vector");
        if (position == nullptr) {
            return false;
        }
    }
    // Read in the space that doMoveTween() writes to; mixing world and local positions would make
    // the object jump when it has a parent.
    startPosition = local ? transform().localPosition() : transform().position();
    // endPosition holds the change, not the destination: from x = 1 to x = 3 it is 2. Any other
    // functionSubType gives a zero change, which holds the object at its start.
    endPosition = to ? *position - startPosition : by ? *position : glm::vec3(0.0f);
    return true;
}

bool swayLine::generateScaleTween() {
    const bool to = functionSubType == "to";
    const bool by = functionSubType == "by";
    const glm::vec3* scale = nullptr;
    if (to || by) {
        scale = require<glm::vec3>(Key::scale, "a 3-vector");
        if (scale == nullptr) {
            return false;
        }
    }
    startScale = transform().localScale();
    // Like endPosition, this is the change. Going from scale 1 to 1.5 stores 0.5 on that axis.
    endScale = to ? *scale - startScale : by ? *scale : glm::vec3(0.0f);
    return true;
}

bool swayLine::generateValueTween() {
    switch (valueKind()) {
    case ValueKind::Color: {
        const auto* from = require<engine::Color>(Key::from, "a colour");
        // `to` is looked up only when `from` was good, so one mistake gives one message, and
        // testing `to` alone covers both.
        const auto* to = from != nullptr ? require<engine::Color>(Key::to, "a colour") : nullptr;
        if (to == nullptr) {
            return false;
        }
        startColor = *from;
        endColor = *to - *from;
        break;
    }
    case ValueKind::Value: {
        const auto* from = require<float>(Key::from, "a float");
        const auto* to = from != nullptr ? require<float>(Key::to, "a float") : nullptr;
        if (to == nullptr) {
            return false;
        }
        startValue = *from;
        endValue = *to - *from;
        break;
    }
    case ValueKind::Vector2: {
        const auto* from = require<glm::vec2>(Key::from, "a 2-vector");
        const auto* to = from != nullptr ? require<glm::vec2>(Key::to, "a 2-vector") : nullptr;
        // "index" is required but not captured; doValueTween() reads it again at each step.
        if (to == nullptr || require<float>(Key::index, "a float") == nullptr) {
            return false;
        }
        startVector2 = glm::vec3(from->x, from->y, 0.0f);
        endVector2 = glm::vec3(to->x - from->x, to->y - from->y, 0.0f);
        break;
    }
    case ValueKind::Other:
        // Nothing is captured, yet the result is success: the tween runs its full time and sends
        // its messages.
        break;
    }
    return true;
}

// --- Apply -----------------------------------------------------------------

float swayLine::evaluate(float b, float c) const {
    // Written as a negation so that a NaN duration is caught too. A zero duration jumps to the
    // end, b + c, while a negative or NaN one stays at the start, b.
    if (!(duration > 0.0f)) {
        // No length: completion snaps time to 0, and the curves would divide 0 by 0.
        return duration == 0.0f ? b + c : b;
    }
    return ease(time, b, c, duration);
}

glm::vec3 swayLine::evaluateEachAxis(glm::vec3 b, glm::vec3 c) const {
    return {evaluate(b.x, c.x), evaluate(b.y, c.y), evaluate(b.z, c.z)};
}

// Must agree with the scalar evaluate() for every curve, as the branches here are shortcuts for
// particular values of `ease`.
inline glm::vec3 swayLine::evaluate(glm::vec3 b, glm::vec3 c) const {
    const float t = time;
    const float d = duration;
    if (!(d > 0.0f)) {
        return evaluateEachAxis(b, c);
    }
    // The curves' own expressions, inline; the exponential ones with their
    // shared factor taken once. Any other curve (or one set by hand) goes
    // through `ease`, axis by axis.
    if (ease == &swayLine::easeNone) {
        // With t = 0.5, d = 2, a start of 1 and a change of 8 this gives 0.5 * 8 / 2 + 1 = 3.
        return {t * c.x / d + b.x, t * c.y / d + b.y, t * c.z / d + b.z};
    }
    // Time 0 is left to the curve function: this formula would give 2^-10 there, moving the value
    // about a thousandth of the change away from the start.
    if (ease == &swayLine::easeInExpo && t != 0.0f) {
        const std::uint64_t key = keyOf(t, d);
        const float f =
            gLastInExpo.key == key ? gLastInExpo.value : powerOfTwo(gLastInExpo, key, 10.0f * (t / d - 1.0f));
        return {c.x * f + b.x, c.y * f + b.y, c.z * f + b.z};
    }
    // The end is left to the curve function as well. At t = d the factor would be 1 - 2^-10, so a
    // change of 1000 would stop nearly 1 short.
    if (ease == &swayLine::easeOutExpo && t != d) {
        const std::uint64_t key = keyOf(t, d);
        const float f = 1.0f - (gLastOutExpo.key == key ? gLastOutExpo.value
                                                        : powerOfTwo(gLastOutExpo, key, -10.0f * t / d));
        return {c.x * f + b.x, c.y * f + b.y, c.z * f + b.z};
    }
    return evaluateEachAxis(b, c);
}

template <class T>
inline void swayLine::storeUpdateParams(const T& value) {
    // Replaces any "onUpdateParams" the caller supplied. The first step may have to insert the
    // key; later ones overwrite the same slot in place.
    if (const std::size_t slot = tweenArgs->slotOf(Key::onUpdateParams); slot != TweenArgs::npos) {
        tweenArgs->assignAt(slot, value);
    } else {
        storeFirstUpdateParams(engine::Value(value));
    }
}

void swayLine::storeFirstUpdateParams(engine::Value value) {
    tweenArgs->set(Key::onUpdateParams, std::move(value));
}

swayLine::ValueKind swayLine::valueKind() {
    const std::size_t slot = tweenArgs->slotOf(Key::valueType);
    if (slot == TweenArgs::npos) {
        return ValueKind::Other;
    }
    const std::uint32_t version = tweenArgs->versionAt(slot);
    // The text is compared again only after a write to "valueType", which raises the slot's
    // version. Other steps reuse the remembered kind.
    if (slot != valueKindSlot_ || version != valueKindVersion_) {
        const engine::Value& v = tweenArgs->at(slot);
        const std::string* text = v.getIf<std::string>();
        // Owns the converted text, because `name` below is just a view and would otherwise refer
        // to a destroyed temporary.
        const std::string other = text != nullptr ? std::string() : TweenArgs::textOf(v);
        const std::string_view name = text != nullptr ? std::string_view(*text) : std::string_view(other);
        valueKind_ = name == "color"     ? ValueKind::Color
                     : name == "value"   ? ValueKind::Value
                     : name == "vector2" ? ValueKind::Vector2
                                         : ValueKind::Other;
        valueKindSlot_ = slot;
        valueKindVersion_ = version;
    }
    return valueKind_;
}

// Read at each step, so a handler can switch spaces mid-tween. A value that is not a boolean falls
// back to the isLocal field without a message, though the same value at setup stops the tween.
bool swayLine::useLocalPosition() const {
    const bool* flag = tweenArgs->getIf<bool>(Key::isLocal);
    return flag != nullptr ? *flag : isLocal;
}

void swayLine::doMoveTween() {
    currentPosition = evaluate(startPosition, endPosition);
    // Stored even without an update callback, so the table holds the latest position for whoever
    // shares it.
    storeUpdateParams(currentPosition);
    if (useLocalPosition()) {
        transform().setLocalPosition(currentPosition);
    } else {
        transform().setPosition(currentPosition);
    }
}

void swayLine::doScaleTween() {
    currentScale = evaluate(startScale, endScale);
    storeUpdateParams(currentScale);
    // Scale has no world variant here: the start was taken from the local scale and the result
    // goes back to it.
    transform().setLocalScale(currentScale);
}

void swayLine::doValueTween() {
    // Nothing on the object changes: the value reaches the game through "onUpdate".
    switch (valueKind()) {
    case ValueKind::Color:
        currentColor = engine::Color(evaluate(startColor.r, endColor.r), evaluate(startColor.g, endColor.g),
                                     evaluate(startColor.b, endColor.b), evaluate(startColor.a, endColor.a));
        storeUpdateParams(currentColor);
        break;
    case ValueKind::Value:
        currentValue = evaluate(startValue, endValue);
        storeUpdateParams(currentValue);
        break;
    case ValueKind::Vector2: {
        const float* index = tweenArgs->getIf<float>(Key::index);
        // The third component carries "index" along with the 2-vector, so a receiver can tell
        // which item the value is for. If the entry stops being a float, the last index is kept.
        currentVector2 =
            glm::vec3(evaluate(startVector2.x, endVector2.x), evaluate(startVector2.y, endVector2.y),
                      index != nullptr ? *index : currentVector2.z);
        storeUpdateParams(currentVector2);
        break;
    }
    case ValueKind::Other:
        // No value of a kind we know: the callback still runs, without an argument.
        storeUpdateParams(engine::Value());
        break;
    }
}

void swayLine::doTweenComplete() {
    // Removes the overshoot of the last frame: 1.03 of 1.0 seconds becomes exactly 1.0. A negative
    // duration gives a negative ratio and snaps to 0, the start.
    time = time / duration > 0.5f ? duration : 0.0f;
    if (doTween != nullptr) {
        (this->*doTween)();
    }
    // Comes after the final apply, so a handler sees the object at its end value and may start the
    // next tween from there.
    deliverComplete();
}

void swayLine::deliverUpdate() {
    const std::size_t slot = tweenArgs->slotOf(Key::onUpdate);
    // onFrame() has checked this already, but doCallbacks() comes here without checking.
    if (slot == TweenArgs::npos) {
        return;
    }
    const engine::Value& name = tweenArgs->at(slot);
    // A bad entry stops this callback only; said once for the tween's object
    // and callback, not every frame (the text is made only then).
    auto fail = [this](const std::string& message) {
        world().log().errorOnce(fmt::format("swayLine {} on {}", "onUpdate", gameObject().name()), message);
    };
    const auto* method = name.getIf<std::string>();
    if (method == nullptr) {
        fail(fmt::format("SwayLine Error: '{}' must be text (a method name), not {}.", "onUpdate",
                         name.kindName()));
        return;
    }
    const std::uint32_t version = tweenArgs->versionAt(slot);
    // The name is kept as a member and copied again only when its entry was written. The message
    // thus uses text that stays put even if the handler replaces the table's entry.
    if (slot != updateMethodSlot_ || version != updateMethodVersion_) {
        updateMethod_ = *method;
        updateMethodSlot_ = slot;
        updateMethodVersion_ = version;
    }
    engine::GameObject* receiver = &gameObject();
    if (const engine::Value* t = tweenArgs->get(Key::onUpdateTarget)) {
        receiver = t->object();
        // A target that was named but is gone, or is no object, cancels the message; it is not
        // redirected to the tween's own object, which is the default only when no target was
        // given.
        if (receiver == nullptr) {
            fail(fmt::format(
                "SwayLine Error: '{}' holds no live object ({}); '{}' is not called.", "onUpdateTarget",
                t->is<engine::Ref<engine::GameObject>>() ? "destroyed" : t->kindName(), updateMethod_));
            return;
        }
    }
    // A copy: a handler may write to this table while the message is going round.
    const engine::Value* p = tweenArgs->get(Key::onUpdateParams);
    const engine::Value argument = p != nullptr ? *p : engine::Value();
    receiver->sendMessage(updateMethod_, argument);
}

void swayLine::deliverComplete() {
    const engine::Value* name = tweenArgs->get(Key::onComplete);
    if (name == nullptr) {
        return;
    }
    auto fail = [this](const std::string& message) {
        world().log().errorOnce(fmt::format("swayLine {} on {}", "onComplete", gameObject().name()), message);
    };
    // This pointer leads into the table, so the name has to be copied below before the message is
    // sent.
    const auto* method = name->getIf<std::string>();
    if (method == nullptr) {
        fail(fmt::format("SwayLine Error: '{}' must be text (a method name), not {}.", "onComplete",
                         name->kindName()));
        return;
    }
    engine::GameObject* receiver = &gameObject();
    if (const engine::Value* t = tweenArgs->get(Key::onCompleteTarget)) {
        receiver = t->object();
        if (receiver == nullptr) {
            fail(fmt::format(
                "SwayLine Error: '{}' holds no live object ({}); '{}' is not called.", "onCompleteTarget",
                t->is<engine::Ref<engine::GameObject>>() ? "destroyed" : t->kindName(), *method));
            return;
        }
    }
    // Copies: a handler may write to this table while the message is going
    // round (a method's name fits the buffer; a longer one is copied whole).
    std::array<char, 64> buffer;
    std::string longName;
    std::string_view methodName;
    // A name of exactly 64 characters still fits, because the view carries its length and needs no
    // terminating zero.
    if (method->size() <= buffer.size()) {
        std::memcpy(buffer.data(), method->data(), method->size());
        methodName = std::string_view(buffer.data(), method->size());
    } else {
        longName = *method;
        methodName = longName;
    }
    const engine::Value* p = tweenArgs->get(Key::onCompleteParams);
    // Without "onCompleteParams" the handler still runs and receives an empty value.
    const engine::Value argument = p != nullptr ? *p : engine::Value();
    receiver->sendMessage(methodName, argument);
}

// Serves any callback key by convention, passing the two built-in ones to their own functions. The
// key must outlive the call, as it is viewed and not copied.
void swayLine::doCallbacks(std::string_view key) {
    if (key == "onUpdate") {
        deliverUpdate();
        return;
    }
    if (key == "onComplete") {
        deliverComplete();
        return;
    }
    const engine::Value* name = tweenArgs->get(key);
    if (name == nullptr) {
        return;
    }
    std::string targetKey;
    std::string paramsKey;
    std::string_view target;
    std::string_view params;
    if (key == "onUpdate") {
        target = "onUpdateTarget";
        params = "onUpdateParams";
    } else if (key == "onComplete") {
        target = "onCompleteTarget";
        params = "onCompleteParams";
    } else {
        // For a key "onStart" these become "onStartTarget" and "onStartParams". Both strings are
        // declared outside this block because the views taken from them are used until the end of
        // the function.
        targetKey = std::string(key) + "Target";
        paramsKey = std::string(key) + "Params";
        target = targetKey;
        params = paramsKey;
    }
    // A bad entry stops this callback only; said once for the tween's
    // object and callback, not every frame.
    auto fail = [&](const std::string& message) {
        // The key and the object's name together identify the error, so a bad entry under another
        // key is still reported.
        world().log().errorOnce(fmt::format("swayLine {} on {}", key, gameObject().name()), message);
    };
    const auto* method = name->getIf<std::string>();
    if (method == nullptr) {
        fail(
            fmt::format("SwayLine Error: '{}' must be text (a method name), not {}.", key, name->kindName()));
        return;
    }
    engine::GameObject* receiver = &gameObject();
    if (const engine::Value* t = tweenArgs->get(target)) {
        // As with the built-in callbacks, an unusable target stops the message rather than falling
        // back to this object.
        receiver = t->object();
        if (receiver == nullptr) {
            fail(fmt::format("SwayLine Error: '{}' holds no live object ({}); '{}' is not called.", target,
                             t->is<engine::Ref<engine::GameObject>>() ? "destroyed" : t->kindName(),
                             *method));
            return;
        }
    }
    // Copies: a handler may write to this table while the message is going round.
    const std::string methodName = *method;
    const engine::Value* p = tweenArgs->get(params);
    const engine::Value argument = p != nullptr ? *p : engine::Value();
    receiver->sendMessage(methodName, argument);
}

} // namespace glintway
