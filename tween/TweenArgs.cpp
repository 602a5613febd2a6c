/*
 * Looks up, writes and prints the entries of a tween's argument table. Every lookup and keyed
 * write goes through one linear search, slotOf, and a caller that keeps the slot it got can skip
 * that search later. Overwriting raises an entry's version while appending starts it at 0, so a
 * reader can tell a changed value from the one it has already used.
 */
#include "tween/TweenArgs.hpp"

#include "engine/GameObject.hpp"

#include <fmt/format.h>

#include <stdexcept>
#include <type_traits>
#include <variant>

namespace glintway {

std::size_t TweenArgs::slotOf(std::string_view key) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].key == key) {
            return i;
        }
    }
    return npos;
}

// The pointer aims into entries_, so inserting a new key may reallocate and leave it dangling.
// Copy the value before any call that could insert.
const engine::Value* TweenArgs::get(std::string_view key) const {
    const std::size_t slot = slotOf(key);
    return slot != npos ? &entries_[slot].value : nullptr;
}

// The slot is not checked: it must come from slotOf() or setSlot() on this table, and npos must be
// ruled out first.
void TweenArgs::setAt(std::size_t slot, engine::Value value) {
    Entry& e = entries_[slot];
    e.value = std::move(value);
    ++e.version;
}

std::size_t TweenArgs::setSlot(std::string_view key, engine::Value value) {
    if (const std::size_t slot = slotOf(key); slot != npos) {
        setAt(slot, std::move(value));
        return slot;
    }
    entries_.push_back({std::string(key), std::move(value), 0});
    return entries_.size() - 1;
}

void TweenArgs::set(std::string_view key, engine::Value value) {
    (void)setSlot(key, std::move(value));
}

void TweenArgs::add(std::string key, engine::Value value) {
    // Tested before the key is moved from, and a throw leaves the table unchanged.
    if (has(key)) {
        throw std::invalid_argument(fmt::format("An item with the key '{}' has already been added.", key));
    }
    entries_.push_back({std::move(key), std::move(value), 0});
}

std::string TweenArgs::textForm(std::string_view key) const {
    const engine::Value* v = get(key);
    return v != nullptr ? textOf(*v) : std::string();
}

bool TweenArgs::textFormIs(std::string_view key, std::string_view text) const {
    const engine::Value* v = get(key);
    // An absent key matches only empty text, in step with textForm().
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
                // This branch takes whatever kind the tests above leave over, so a new kind of
                // value needs its own test before it.
                const engine::GameObject* o = v.get();
                return o != nullptr ? o->name() : std::string("null");
            }
        },
        value.storage());
}

} // namespace glintway
