// The engine's value types move without throwing (so containers of them move
// rather than copy when they grow) and their accessors cannot throw. Checked
// when this file compiles.

#include "engine/AudioClip.hpp"
#include "engine/Color.hpp"
#include "engine/GameObject.hpp"
#include "engine/Log.hpp"
#include "engine/Ref.hpp"
#include "engine/RgbImage.hpp"
#include "engine/Touch.hpp"
#include "engine/Utf8.hpp"
#include "engine/Value.hpp"

#include <type_traits>
#include <utility>

namespace engine {
namespace {

// Construction carries elements over when a vector grows, assignment shifts them on insert and
// erase, so both must be noexcept. One throwing member in T makes the constant false, and the
// assertion naming T stops the build.
template <class T>
constexpr bool kMovesWithoutThrowing =
    std::is_nothrow_move_constructible_v<T>&& std::is_nothrow_move_assignable_v<T>;

static_assert(kMovesWithoutThrowing<Value>);
static_assert(kMovesWithoutThrowing<Ref<GameObject>>);
static_assert(kMovesWithoutThrowing<AudioClip>);
static_assert(kMovesWithoutThrowing<Color>);
static_assert(kMovesWithoutThrowing<RgbImage>);
static_assert(kMovesWithoutThrowing<Touch>);
static_assert(kMovesWithoutThrowing<LogEntry>);

// noexcept examines the expression without running it, so declval can stand in for an object that
// is never built. The const reference also pins the accessor as callable on a const object.
static_assert(noexcept(std::declval<const Ref<GameObject>&>().get()));
static_assert(noexcept(static_cast<bool>(std::declval<const Ref<GameObject>&>())));
static_assert(noexcept(std::declval<Ref<GameObject>&>().reset()));
static_assert(noexcept(std::declval<const Value&>().empty()));
static_assert(noexcept(std::declval<const Value&>().getIf<float>()));
static_assert(noexcept(std::declval<const Value&>().kindName()));
static_assert(noexcept(Value(1.0f)) && noexcept(Value(Color::white)));
static_assert(noexcept(std::declval<const AudioClip&>().path()));
// The whole chain is tested: a throwing fromBytes or a throwing withAlpha would each fail it.
static_assert(noexcept(Color::fromBytes(1, 2, 3).withAlpha(0.5f)));
static_assert(noexcept(std::declval<const Log&>().errorCount()));
static_assert(noexcept(Utf8::valid("")));

} // namespace
} // namespace engine
