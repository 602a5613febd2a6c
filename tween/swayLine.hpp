#pragma once

#include "engine/Color.hpp"
#include "engine/Component.hpp"
#include "engine/GameObject.hpp"
#include "engine/ResumableTask.hpp"
#include "tween/DoTween.hpp"
#include "tween/EasingMethod.hpp"
#include "tween/TweenArgs.hpp"

#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace glintway {

// The game's tween engine: class-level requests attach one swayLine component
// per tween to the animated object; it waits "delay", captures its start
// value, eases a position, scale or value over "duration" and calls back by
// method name ("onUpdate" every running frame, "onComplete" once). A finished
// component leaves its object a second later.
//
// The request hands its table straight to the new component, so nothing
// class-level keeps a table once the tween has gone: memory stays flat
// however many requests the game makes.
class swayLine : public engine::Component {
public:
    swayLine() = default;
    // The table a request hands over; read at once by onCreate.
    explicit swayLine(TweenTable args) : tweenArgs(std::move(args)) {}

    // --- Requests --------------------------------------------------------
    // key, value, key, value, ... ; nullptr (and an error logged) for an odd
    // count. A repeated key, or a key that is not text, throws
    // std::invalid_argument.
    [[nodiscard]] static TweenTable Params(std::initializer_list<engine::Value> pairs);

    static void MoveTo(engine::GameObject& target, const TweenTable& args);
    static void MoveBy(engine::GameObject& target, const TweenTable& args);
    static void ScaleTo(engine::GameObject& target, const TweenTable& args);
    static void ScaleBy(engine::GameObject& target, const TweenTable& args);
    // These three need "onUpdate", "from" and "to"; without them an error is
    // logged and nothing starts.
    static void ValueTo(engine::GameObject& target, const TweenTable& args);
    static void ColorTo(engine::GameObject& target, const TweenTable& args);
    static void Vector2To(engine::GameObject& target, const TweenTable& args);
    // Common entry: fills "id" and "target" when absent, attaches the component.
    static void Launch(engine::GameObject& target, const TweenTable& args);
    // A random identifier, 36 lowercase characters (8-4-4-4-12 hex digits).
    [[nodiscard]] static std::string GenerateID();

    // --- State -----------------------------------------------------------
    TweenTable tweenArgs;
    std::string id;
    std::string easingType;
    float delay = 0.0f;
    float duration = 1.0f;
    std::string functionType;
    std::string functionSubType;
    float time = 0.0f;
    bool isRunning = false;
    bool isLocal = false;
    EasingMethod ease = &swayLine::easeNone;
    DoTween doTween = nullptr;

    // The "end" fields hold the change (end minus start), not the end value.
    glm::vec3 startPosition{0.0f};
    glm::vec3 endPosition{0.0f};
    glm::vec3 currentPosition{0.0f};
    glm::vec3 startScale{0.0f};
    glm::vec3 endScale{0.0f};
    glm::vec3 currentScale{0.0f};
    engine::Color startColor{0.0f, 0.0f, 0.0f, 0.0f};
    engine::Color endColor{0.0f, 0.0f, 0.0f, 0.0f};
    engine::Color currentColor{0.0f, 0.0f, 0.0f, 0.0f};
    float startValue = 0.0f;
    float endValue = 0.0f;
    float currentValue = 0.0f;
    // x and y eased; z carries "index".
    glm::vec3 startVector2{0.0f};
    glm::vec3 endVector2{0.0f};
    glm::vec3 currentVector2{0.0f};

    // --- Engine callbacks ------------------------------------------------
    void onCreate() override;
    void onFirstFrame() override;
    void onFrame() override;

    // --- Steps -----------------------------------------------------------
    // Reads id, easingType, delay, duration, functionType, functionSubType.
    void getEasingArguments();
    // After the delay: curve, kind, capture, then running.
    void setupTween();
    // Sets `ease` from `easingType`; unknown names are linear.
    void getEasingMethod();
    // Captures the start value of the kind and sets `doTween`.
    void getTweenType();
    // Capture steps; false when the table holds a value of the wrong kind.
    [[nodiscard]] bool generateMoveTween();
    [[nodiscard]] bool generateScaleTween();
    [[nodiscard]] bool generateValueTween();
    // Apply steps for the current `time`; the value goes under "onUpdateParams".
    void doMoveTween();
    void doScaleTween();
    void doValueTween();
    // Snaps `time`, applies the final value, delivers "onComplete".
    void doTweenComplete();
    // Delivers the callback named under `key` ("onUpdate" or "onComplete").
    void doCallbacks(std::string_view key);

    // --- Curves (t elapsed, b start, c change, d duration) ---------------
    [[nodiscard]] static float easeNone(float t, float b, float c, float d);
    [[nodiscard]] static float easeInQuad(float t, float b, float c, float d);
    [[nodiscard]] static float easeOutQuad(float t, float b, float c, float d);
    [[nodiscard]] static float easeInOutQuad(float t, float b, float c, float d);
    [[nodiscard]] static float easeInCubic(float t, float b, float c, float d);
    [[nodiscard]] static float easeOutCubic(float t, float b, float c, float d);
    [[nodiscard]] static float easeInOutCubic(float t, float b, float c, float d);
    [[nodiscard]] static float easeInQuart(float t, float b, float c, float d);
    [[nodiscard]] static float easeOutQuart(float t, float b, float c, float d);
    [[nodiscard]] static float easeInOutQuart(float t, float b, float c, float d);
    [[nodiscard]] static float easeInQuint(float t, float b, float c, float d);
    [[nodiscard]] static float easeOutQuint(float t, float b, float c, float d);
    [[nodiscard]] static float easeInOutQuint(float t, float b, float c, float d);
    [[nodiscard]] static float easeInSine(float t, float b, float c, float d);
    [[nodiscard]] static float easeOutSine(float t, float b, float c, float d);
    [[nodiscard]] static float easeInOutSine(float t, float b, float c, float d);
    [[nodiscard]] static float easeInExpo(float t, float b, float c, float d);
    [[nodiscard]] static float easeOutExpo(float t, float b, float c, float d);
    [[nodiscard]] static float easeInOutExpo(float t, float b, float c, float d);
    [[nodiscard]] static float easeInElastic(float t, float b, float c, float d);
    [[nodiscard]] static float easeOutElastic(float t, float b, float c, float d);
    [[nodiscard]] static float easeInOutElastic(float t, float b, float c, float d);
    [[nodiscard]] static float easeInBounce(float t, float b, float c, float d);
    [[nodiscard]] static float easeOutBounce(float t, float b, float c, float d);
    [[nodiscard]] static float easeInOutBounce(float t, float b, float c, float d);
    [[nodiscard]] static float easeInBack(float t, float b, float c, float d);
    [[nodiscard]] static float easeOutBack(float t, float b, float c, float d);
    [[nodiscard]] static float easeInOutBack(float t, float b, float c, float d);

private:
    using Key = TweenArgs::Key;
    enum class ValueKind { Color, Value, Vector2, Other };

    engine::ResumableTask startTween();
    // Ends a tween whose request cannot run: no value, no callback.
    void abandon();
    // The value under `key` when it holds a T; otherwise logs which key is
    // wrong and returns nullptr.
    template <class T>
    const T* require(Key key, std::string_view expected);
    // The same for the value found under `key` (nullptr when absent).
    template <class T>
    const T* require(const engine::Value* v, Key key, std::string_view expected);
    // The value's text form into `out` ("" when there is none).
    static void assignTextForm(std::string& out, const engine::Value* v);
    [[nodiscard]] bool useLocalPosition() const;
    // ease(time, b, c, duration), except that a tween of no length lands on
    // its end value and a negative one on its start value (no 0/0).
    [[nodiscard]] float evaluate(float b, float c) const;
    // evaluate() of each axis. The exponential curves scale the change of
    // every axis by one power of two of the same time: it is taken once.
    [[gnu::always_inline]] [[nodiscard]] glm::vec3 evaluate(glm::vec3 b, glm::vec3 c) const;
    // Axis by axis through `ease` (kept out of the common curves' path).
    [[gnu::noinline]] [[nodiscard]] glm::vec3 evaluateEachAxis(glm::vec3 b, glm::vec3 c) const;
    static bool hasValueArguments(const TweenTable& args, std::string_view request);
    // The value just applied, under "onUpdateParams" (in place from the
    // second step on).
    template <class T>
    [[gnu::always_inline]] void storeUpdateParams(const T& value);
    // The first store, which makes the entry (kept apart from the steps' path).
    [[gnu::noinline]] void storeFirstUpdateParams(engine::Value value);
    // The kind named by the text form of "valueType", worked out again only
    // when that entry is written.
    [[nodiscard]] ValueKind valueKind();
    // The "onUpdate" callback: every running frame, so its name is copied
    // only when its entry is written.
    void deliverUpdate();
    // The "onComplete" callback, once.
    void deliverComplete();

    bool abandoned_ = false;
    ValueKind valueKind_ = ValueKind::Other;
    std::size_t valueKindSlot_ = TweenArgs::npos;
    std::uint32_t valueKindVersion_ = 0;
    // The update method's name, copied when its entry is written: the table
    // may change while the message goes round.
    std::string updateMethod_;
    std::size_t updateMethodSlot_ = TweenArgs::npos;
    std::uint32_t updateMethodVersion_ = 0;
};

} // namespace glintway
