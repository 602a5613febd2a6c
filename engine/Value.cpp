/*
 * Object references are held as a Ref, which object() asks again on each call; other kinds give
 * nullptr.
 */
#include "engine/Value.hpp"

#include "engine/GameObject.hpp"

namespace engine {

Value::Value(GameObject& object) : storage_(Ref<GameObject>(object)) {}

Value::Value(GameObject* object) : storage_(Ref<GameObject>(object)) {}

GameObject* Value::object() const {
    if (const auto* ref = std::get_if<Ref<GameObject>>(&storage_)) {
        return ref->get();
    }
    return nullptr;
}

const char* Value::kindName() const noexcept {
    // The cases follow the order of the alternatives in Storage, so the two must change together;
    // index 7, the object reference, takes the default.
    switch (storage_.index()) {
    case 0:
        return "none";
    case 1:
        return valueKindName<std::string>();
    case 2:
        return valueKindName<float>();
    case 3:
        return valueKindName<bool>();
    case 4:
        return valueKindName<glm::vec2>();
    case 5:
        return valueKindName<glm::vec3>();
    case 6:
        return valueKindName<Color>();
    default:
        return valueKindName<Ref<GameObject>>();
    }
}

bool operator==(const Value& a, const Value& b) {
    // Kinds are compared before contents: Value(1) equals Value(1.0f), both held as float, but not
    // Value(true).
    return a.storage_ == b.storage_;
}

} // namespace engine
