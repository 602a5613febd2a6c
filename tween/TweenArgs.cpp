#include "tween/TweenArgs.hpp"

#include "engine/GameObject.hpp"

#include <fmt/format.h>

#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace glintway {

namespace {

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

// The known keys by length, so that a key is compared with the few of its length.
struct KeysOfLength {
    std::array<std::uint8_t, 4> keys{};
    std::uint8_t count = 0;
};
constexpr std::size_t kLongestKey = 16;

constexpr std::array<KeysOfLength, kLongestKey + 1> byLength() {
    std::array<KeysOfLength, kLongestKey + 1> table{};
    for (std::size_t k = 0; k < kKeyNames.size(); ++k) {
        KeysOfLength& of = table[kKeyNames[k].size()];
        of.keys[of.count++] = static_cast<std::uint8_t>(k);
    }
    return table;
}
constexpr std::array<KeysOfLength, kLongestKey + 1> kByLength = byLength();

} // namespace

std::size_t TweenArgs::knownKey(std::string_view text) noexcept {
    if (text.size() > kLongestKey) {
        return kKnownKeys;
    }
    const KeysOfLength& of = kByLength[text.size()];
    for (std::uint8_t i = 0; i < of.count; ++i) {
        const std::uint8_t k = of.keys[i];
        if (std::memcmp(kKeyNames[k].data(), text.data(), text.size()) == 0) {
            return k;
        }
    }
    return kKnownKeys;
}

std::string_view TweenArgs::keyName(Key key) noexcept {
    return kKeyNames[index(key)];
}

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

std::uint32_t TweenArgs::append(engine::Value value) {
    const std::uint32_t slot = size_;
    if (slot < kInline) {
        inline_[slot] = Entry{std::move(value), 0};
    } else {
        more_.push_back(Entry{std::move(value), 0});
    }
    ++size_;
    return slot;
}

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

void TweenArgs::add(std::string_view key, engine::Value value) {
    const std::size_t k = knownKey(key);
    const bool taken = k != kKnownKeys ? known_[k] != kAbsent : slotOf(key) != npos;
    if (taken) {
        throw std::invalid_argument(fmt::format("An item with the key '{}' has already been added.", key));
    }
    if (k != kKnownKeys) {
        known_[k] = append(std::move(value));
    } else {
        const std::uint32_t slot = append(std::move(value));
        others_.emplace_back(std::string(key), slot);
    }
}

std::string TweenArgs::textForm(std::string_view key) const {
    const engine::Value* v = get(key);
    return v != nullptr ? textOf(*v) : std::string();
}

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
                const engine::GameObject* o = v.get();
                return o != nullptr ? o->name() : std::string("null");
            }
        },
        value.storage());
}

} // namespace glintway
