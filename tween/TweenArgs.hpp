#pragma once

#include "engine/Value.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace glintway {

// The argument table of one tween request: exact, case-sensitive text keys
// to values (text, float, bool, 3-vector, 2-vector, colour, object). Shared
// between the caller and the running tween, never copied.
//
// A request holds about a dozen keys, so a flat vector searched in order beats
// a hash map on both time and memory. Keys are never removed, so a key's
// slot (its place in the table) holds for the table's life: a running tween
// finds the keys it reads every frame once and then reads them by slot,
// touching no text; each slot counts its writes, so what a reader derived
// from a value is kept until the value changes.
class TweenArgs {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    [[nodiscard]] bool has(std::string_view key) const { return get(key) != nullptr; }
    // The value under `key`, or nullptr.
    [[nodiscard]] const engine::Value* get(std::string_view key) const;
    // The value under `key` when it holds a T, else nullptr.
    template <class T>
    [[nodiscard]] const T* getIf(std::string_view key) const {
        const engine::Value* v = get(key);
        return v != nullptr ? v->getIf<T>() : nullptr;
    }
    // Inserts or overwrites.
    void set(std::string_view key, engine::Value value);
    // Inserts a key that must be new; a repeated key throws std::invalid_argument.
    void add(std::string key, engine::Value value);
    // The value converted to text whatever its kind ("" when absent).
    [[nodiscard]] std::string textForm(std::string_view key) const;
    // Whether the text form of the value under `key` is `text`, without
    // building it for the usual case of a value that is text already.
    [[nodiscard]] bool textFormIs(std::string_view key, std::string_view text) const;
    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    void reserve(std::size_t n) { entries_.reserve(n); }

    // The slot of `key`, or npos.
    [[nodiscard]] std::size_t slotOf(std::string_view key) const;
    // The value in a slot that slotOf() or set() gave.
    [[nodiscard]] const engine::Value& at(std::size_t slot) const { return entries_[slot].value; }
    // How many times the slot's value has been written.
    [[nodiscard]] std::uint32_t versionAt(std::size_t slot) const { return entries_[slot].version; }
    void setAt(std::size_t slot, engine::Value value);
    // setAt(slot, Value(v)), written in place when the slot holds a T already
    // (each step of a running tween): no variant built and taken apart.
    template <class T>
    void assignAt(std::size_t slot, const T& v) {
        if constexpr (std::is_same_v<T, engine::Value>) {
            setAt(slot, v);
        } else {
            Entry& e = entries_[slot];
            // The entry is this table's own and not const, so writing through
            // its storage is sound; Value only hands it out read-only.
            if (auto* held = std::get_if<T>(&const_cast<engine::Value::Storage&>(e.value.storage()))) {
                *held = v;
                ++e.version;
            } else {
                setAt(slot, engine::Value(v));
            }
        }
    }
    // Inserts or overwrites, as set(), and returns the key's slot.
    std::size_t setSlot(std::string_view key, engine::Value value);

    // Text form of one value: text as is, floats shortest round-trip, booleans
    // "true"/"false", vectors "(x, y[, z])", colours "RGBA(r, g, b, a)",
    // objects their name ("null" once gone), nothing "".
    [[nodiscard]] static std::string textOf(const engine::Value& value);

private:
    struct Entry {
        std::string key;
        engine::Value value;
        std::uint32_t version = 0;
    };
    std::vector<Entry> entries_;
};

using TweenTable = std::shared_ptr<TweenArgs>;

} // namespace glintway
