#pragma once

#include "engine/Value.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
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
// Keys are never removed, so a key's slot (its place in the table) holds for
// the table's life, and each slot counts its writes, so what a reader derived
// from a value is kept until the value changes. The keys the tween engine
// itself reads and writes are known by number (Key): their text is matched
// once, when a caller names them, and their slots are found without a search;
// any other key is kept as text. A request's dozen entries live inside the
// table, so making one allocates the table alone.
class TweenArgs {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    enum class Key : std::uint8_t {
        easeType,
        duration,
        delay,
        id,
        target,
        functionType,
        functionSubType,
        valueType,
        position,
        scale,
        isLocal,
        from,
        to,
        index,
        onUpdate,
        onUpdateTarget,
        onUpdateParams,
        onComplete,
        onCompleteTarget,
        onCompleteParams,
    };
    static constexpr std::size_t kKnownKeys = 20;
    // The known key spelled `text` exactly, or kKnownKeys.
    [[nodiscard]] static std::size_t knownKey(std::string_view text) noexcept;
    [[nodiscard]] static std::string_view keyName(Key key) noexcept;

    TweenArgs() noexcept { known_.fill(kAbsent); }
    ~TweenArgs();
    TweenArgs(const TweenArgs&) = delete;
    TweenArgs& operator=(const TweenArgs&) = delete;

    [[nodiscard]] bool has(std::string_view key) const { return slotOf(key) != npos; }
    [[nodiscard]] bool has(Key key) const noexcept { return known_[index(key)] != kAbsent; }
    // The value under `key`, or nullptr.
    [[nodiscard]] const engine::Value* get(std::string_view key) const {
        const std::size_t slot = slotOf(key);
        return slot != npos ? &at(slot) : nullptr;
    }
    [[nodiscard]] const engine::Value* get(Key key) const noexcept {
        const std::uint32_t slot = known_[index(key)];
        return slot != kAbsent ? &at(slot) : nullptr;
    }
    // The value under `key` when it holds a T, else nullptr.
    template <class T, class K>
    [[nodiscard]] const T* getIf(K key) const {
        const engine::Value* v = get(key);
        return v != nullptr ? v->getIf<T>() : nullptr;
    }
    // Inserts or overwrites.
    void set(std::string_view key, engine::Value value) { (void)setSlot(key, std::move(value)); }
    void set(Key key, engine::Value value) { (void)setSlot(key, std::move(value)); }
    // Inserts a key that must be new; a repeated key throws std::invalid_argument.
    void add(std::string_view key, const engine::Value& value);
    // The value converted to text whatever its kind ("" when absent).
    [[nodiscard]] std::string textForm(std::string_view key) const;
    // Whether the text form of the value under `key` is `text`, without
    // building it for the usual case of a value that is text already.
    [[nodiscard]] bool textFormIs(std::string_view key, std::string_view text) const;
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    // Room for `n` entries (a table holds its first dozen without asking).
    void reserve(std::size_t n) {
        if (n > kInline) {
            more_.reserve(n - kInline);
        }
    }

    // The slot of `key`, or npos.
    [[nodiscard]] std::size_t slotOf(std::string_view key) const;
    [[nodiscard]] std::size_t slotOf(Key key) const noexcept {
        const std::uint32_t slot = known_[index(key)];
        return slot != kAbsent ? slot : npos;
    }
    // The value in a slot that slotOf() or set() gave.
    [[nodiscard]] const engine::Value& at(std::size_t slot) const noexcept { return entry(slot).value; }
    // How many times the slot's value has been written.
    [[nodiscard]] std::uint32_t versionAt(std::size_t slot) const noexcept { return entry(slot).version; }
    void setAt(std::size_t slot, engine::Value value) {
        Entry& e = entry(slot);
        e.value = std::move(value);
        ++e.version;
    }
    // setAt(slot, Value(v)), written in place when the slot holds a T already
    // (each step of a running tween): no variant built and taken apart.
    template <class T>
    void assignAt(std::size_t slot, const T& v) {
        if constexpr (std::is_same_v<T, engine::Value>) {
            setAt(slot, v);
        } else {
            Entry& e = entry(slot);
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
    std::size_t setSlot(Key key, engine::Value value) {
        std::uint32_t& slot = known_[index(key)];
        if (slot != kAbsent) {
            setAt(slot, std::move(value));
            return slot;
        }
        slot = append(std::move(value));
        return slot;
    }

    // Text form of one value: text as is, floats shortest round-trip, booleans
    // "true"/"false", vectors "(x, y[, z])", colours "RGBA(r, g, b, a)",
    // objects their name ("null" once gone), nothing "".
    [[nodiscard]] static std::string textOf(const engine::Value& value);

private:
    struct Entry {
        engine::Value value;
        std::uint32_t version = 0;
    };
    // A request's own keys and the six the request adds.
    static constexpr std::size_t kInline = 12;
    static constexpr std::uint32_t kAbsent = ~std::uint32_t{0};

    [[nodiscard]] static constexpr std::size_t index(Key key) noexcept {
        return static_cast<std::size_t>(key);
    }
    [[nodiscard]] Entry& entry(std::size_t slot) noexcept {
        return slot < kInline ? inlineEntries()[slot] : more_[slot - kInline];
    }
    [[nodiscard]] const Entry& entry(std::size_t slot) const noexcept {
        return slot < kInline ? inlineEntries()[slot] : more_[slot - kInline];
    }
    [[nodiscard]] Entry* inlineEntries() noexcept { return std::launder(reinterpret_cast<Entry*>(inline_)); }
    [[nodiscard]] const Entry* inlineEntries() const noexcept {
        return std::launder(reinterpret_cast<const Entry*>(inline_));
    }
    // A new entry at the end; its slot.
    std::uint32_t append(engine::Value&& value);
    std::uint32_t append(const engine::Value& value);

    // The first kInline entries, made in place as they come (the first
    // size_ of them are alive).
    alignas(Entry) unsigned char inline_[kInline * sizeof(Entry)];
    std::vector<Entry> more_;
    std::uint32_t size_ = 0;
    // The slot of each known key, kAbsent while it has none.
    std::array<std::uint32_t, kKnownKeys> known_;
    // Every other key with its slot, in the order they came.
    std::vector<std::pair<std::string, std::uint32_t>> others_;
};

using TweenTable = std::shared_ptr<TweenArgs>;

} // namespace glintway
