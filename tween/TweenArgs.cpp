/*
 * Resolves text keys to slots and keeps one value in each slot. knownKey() matches a spelling
 * against the numbered keys: those find their slot through known_, while other keys are searched
 * for in others_. Both kinds draw from one slot sequence, handed out by append(), which builds the
 * first twelve entries in the object's raw buffer and pushes later ones to more_. size_ counts
 * both, and the destructor depends on it to know which buffer entries exist. The text helpers read
 * through the same lookups and convert whatever kind of value they find.
 */
#include "tween/TweenArgs.hpp"

#include "engine/GameObject.hpp"

#include <fmt/format.h>

#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace glintway {

namespace {

// Indexed by Key, so the order must follow the enumeration: entry 3 is "id" because Key::id is 3.
// A new key needs an enumerator, a larger kKnownKeys, a name here and a case in knownKey().
constexpr std::array<std::string_view, TweenArgs::kKnownKeys> kKeyNames{
    "easeType",
    "duration",
    "delay",
    "id",
    "target",
    "functionType",
    "functionSubType",
    "valueType",
    "position",
    "scale",
    "isLocal",
    "from",
    "to",
    "index",
    "onUpdate",
    "onUpdateTarget",
    "onUpdateParams",
    "onComplete",
    "onCompleteTarget",
    "onCompleteParams",
};

} // namespace

namespace {

// Whether the `N - 1` characters at `p` are the literal's (a compare of a
// known length, which the compiler writes out).
template <std::size_t N>
bool spells(const char* p, const char (&literal)[N]) {
    // The terminating zero is left out, since a string_view need not have one. `p` must have N - 1
    // readable characters, which knownKey() ensures by switching on the length first.
    return std::memcmp(p, literal, N - 1) == 0;
}

} // namespace

// The length picks the few candidates: an 8-character text is compared with four names, a
// 3-character one with none. The miss result, kKnownKeys, is one past the last valid index, so
// callers must test for it before indexing known_.
std::size_t TweenArgs::knownKey(std::string_view text) noexcept {
    const char* p = text.data();
    auto is = [](Key k) {
        return static_cast<std::size_t>(k);
    };
    switch (text.size()) {
    case 2:
        return spells(p, "id") ? is(Key::id) : spells(p, "to") ? is(Key::to) : kKnownKeys;
    case 4:
        return spells(p, "from") ? is(Key::from) : kKnownKeys;
    case 5:
        return spells(p, "delay")   ? is(Key::delay)
               : spells(p, "scale") ? is(Key::scale)
               : spells(p, "index") ? is(Key::index)
                                    : kKnownKeys;
    case 6:
        return spells(p, "target") ? is(Key::target) : kKnownKeys;
    case 7:
        return spells(p, "isLocal") ? is(Key::isLocal) : kKnownKeys;
    case 8:
        return spells(p, "easeType")   ? is(Key::easeType)
               : spells(p, "duration") ? is(Key::duration)
               : spells(p, "position") ? is(Key::position)
               : spells(p, "onUpdate") ? is(Key::onUpdate)
                                       : kKnownKeys;
    case 9:
        return spells(p, "valueType") ? is(Key::valueType) : kKnownKeys;
    case 10:
        return spells(p, "onComplete") ? is(Key::onComplete) : kKnownKeys;
    case 12:
        return spells(p, "functionType") ? is(Key::functionType) : kKnownKeys;
    case 14:
        return spells(p, "onUpdateTarget")   ? is(Key::onUpdateTarget)
               : spells(p, "onUpdateParams") ? is(Key::onUpdateParams)
                                             : kKnownKeys;
    case 15:
        return spells(p, "functionSubType") ? is(Key::functionSubType) : kKnownKeys;
    case 16:
        return spells(p, "onCompleteTarget")   ? is(Key::onCompleteTarget)
               : spells(p, "onCompleteParams") ? is(Key::onCompleteParams)
                                               : kKnownKeys;
    default:
        return kKnownKeys;
    }
}

std::string_view TweenArgs::keyName(Key key) noexcept {
    return kKeyNames[index(key)];
}

// A numbered key without a slot is reported missing at once, because setSlot() and add() never put
// such a key in others_. The 32-bit kAbsent has to be turned into npos: merely widened to 64 bits,
// it would look like a real slot.
std::size_t TweenArgs::slotOf(std::string_view key) const {
    if (const std::size_t k = knownKey(key); k != kKnownKeys) {
        return known_[k] != kAbsent ? known_[k] : npos;
    }
    for (const auto& [name, slot] : others_) {
        if (name == key) {
            return slot;
        }
    }
    return npos;
}

// Entries in the raw buffer were made by placement new, so nothing else destroys them; more_
// cleans up its own. With 15 entries, 12 are destroyed here.
TweenArgs::~TweenArgs() {
    const std::size_t alive = size_ < kInline ? size_ : kInline;
    Entry* entries = inlineEntries();
    for (std::size_t i = 0; i < alive; ++i) {
        entries[i].~Entry();
    }
}

// The old size is the new slot, so slot 12 lands in more_[0]. size_ grows last: if building the
// entry throws, the destructor won't touch an entry that was not made.
std::uint32_t TweenArgs::append(engine::Value&& value) {
    const std::uint32_t slot = size_;
    if (slot < kInline) {
        ::new (static_cast<void*>(inlineEntries() + slot)) Entry{std::move(value), 0};
    } else {
        more_.push_back(Entry{std::move(value), 0});
    }
    ++size_;
    return slot;
}

std::uint32_t TweenArgs::append(const engine::Value& value) {
    const std::uint32_t slot = size_;
    if (slot < kInline) {
        ::new (static_cast<void*>(inlineEntries() + slot)) Entry{value, 0};
    } else {
        more_.push_back(Entry{value, 0});
    }
    ++size_;
    return slot;
}

// Overwriting keeps the slot and raises its version, which tells readers holding derived data to
// refresh. A new key starts at version 0.
std::size_t TweenArgs::setSlot(std::string_view key, engine::Value value) {
    if (const std::size_t k = knownKey(key); k != kKnownKeys) {
        return setSlot(static_cast<Key>(k), std::move(value));
    }
    for (const auto& [name, slot] : others_) {
        if (name == key) {
            setAt(slot, std::move(value));
            return slot;
        }
    }
    const std::uint32_t slot = append(std::move(value));
    others_.emplace_back(std::string(key), slot);
    return slot;
}

// The duplicate test comes before any write, so a throw leaves the table as it was. Spelling is
// exact: "Delay" and "delay" are two different keys.
void TweenArgs::add(std::string_view key, const engine::Value& value) {
    const std::size_t k = knownKey(key);
    const bool taken = k != kKnownKeys ? known_[k] != kAbsent : slotOf(key) != npos;
    if (taken) {
        throw std::invalid_argument(fmt::format("An item with the key '{}' has already been added.", key));
    }
    if (k != kKnownKeys) {
        known_[k] = append(value);
    } else {
        const std::uint32_t slot = append(value);
        others_.emplace_back(std::string(key), slot);
    }
}

std::string TweenArgs::textForm(std::string_view key) const {
    const engine::Value* v = get(key);
    return v != nullptr ? textOf(*v) : std::string();
}

// An absent key counts as empty text, in agreement with textForm(), so comparing it with "" gives
// true.
bool TweenArgs::textFormIs(std::string_view key, std::string_view text) const {
    const engine::Value* v = get(key);
    if (v == nullptr) {
        return text.empty();
    }
    if (const auto* s = v->getIf<std::string>()) {
        return *s == text;
    }
    return textOf(*v) == text;
}

std::string TweenArgs::textOf(const engine::Value& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return {};
            } else if constexpr (std::is_same_v<T, std::string>) {
                return v;
            } else if constexpr (std::is_same_v<T, float>) {
                return fmt::format("{}", v);
            } else if constexpr (std::is_same_v<T, bool>) {
                return v ? "true" : "false";
            } else if constexpr (std::is_same_v<T, glm::vec2>) {
                return fmt::format("({}, {})", v.x, v.y);
            } else if constexpr (std::is_same_v<T, glm::vec3>) {
                return fmt::format("({}, {}, {})", v.x, v.y, v.z);
            } else if constexpr (std::is_same_v<T, engine::Color>) {
                return fmt::format("RGBA({}, {}, {}, {})", v.r, v.g, v.b, v.a);
            } else {
                // The last branch takes whatever alternative is left to be an object reference, so
                // a new kind of value needs its own branch above. The reference is resolved at the
                // time of the call, and the same value can give a name now and "null" later.
                const engine::GameObject* o = v.get();
                return o != nullptr ? o->name() : std::string("null");
            }
        },
        value.storage());
}

} // namespace glintway
