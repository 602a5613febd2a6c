#pragma once

#include "engine/Color.hpp"
#include "engine/Ref.hpp"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <string>
#include <variant>

namespace engine {

class GameObject;

// The value carried by a by-name message or held in an argument table:
// nothing, text, float, bool, 2-/3-vector, colour or an object reference.
class Value {
public:
    using Storage =
        std::variant<std::monostate, std::string, float, bool, glm::vec2, glm::vec3, Color, Ref<GameObject>>;

    Value() noexcept = default;
    Value(std::string text) noexcept : storage_(std::move(text)) {}
    Value(const char* text) : storage_(std::string(text)) {}
    Value(float v) noexcept : storage_(v) {}
    Value(double v) noexcept : storage_(static_cast<float>(v)) {}
    Value(int v) noexcept : storage_(static_cast<float>(v)) {}
    Value(bool v) noexcept : storage_(v) {}
    Value(glm::vec2 v) noexcept : storage_(v) {}
    Value(glm::vec3 v) noexcept : storage_(v) {}
    Value(Color v) noexcept : storage_(v) {}
    Value(Ref<GameObject> v) noexcept : storage_(std::move(v)) {}
    Value(GameObject& object);
    Value(GameObject* object);

    [[nodiscard]] bool empty() const noexcept { return std::holds_alternative<std::monostate>(storage_); }

    template <class T>
    [[nodiscard]] bool is() const noexcept {
        return std::holds_alternative<T>(storage_);
    }

    // Pointer to the held value of type T, or nullptr when it holds another kind.
    template <class T>
    [[nodiscard]] const T* getIf() const noexcept {
        return std::get_if<T>(&storage_);
    }

    // The referenced object when the value is a live object reference.
    [[nodiscard]] GameObject* object() const;

    // The kind's name for diagnostics: "none", "text", "float", ...
    [[nodiscard]] const char* kindName() const noexcept;

    [[nodiscard]] const Storage& storage() const noexcept { return storage_; }

    friend bool operator==(const Value& a, const Value& b);

private:
    Storage storage_;
};

// The kind name of a C++ type that a Value can hold.
template <class T>
constexpr const char* valueKindName() {
    if constexpr (std::is_same_v<T, std::string>) {
        return "text";
    } else if constexpr (std::is_same_v<T, float>) {
        return "float";
    } else if constexpr (std::is_same_v<T, bool>) {
        return "bool";
    } else if constexpr (std::is_same_v<T, glm::vec2>) {
        return "vector2";
    } else if constexpr (std::is_same_v<T, glm::vec3>) {
        return "vector3";
    } else if constexpr (std::is_same_v<T, Color>) {
        return "colour";
    } else if constexpr (std::is_same_v<T, Ref<GameObject>>) {
        return "object";
    } else {
        return "value";
    }
}

} // namespace engine
