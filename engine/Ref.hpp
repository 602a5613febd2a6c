#pragma once

#include "engine/Referable.hpp"

#include <memory>
#include <type_traits>

namespace engine {

// A weak reference to a game object or component. Reads as empty once its
// target is destroyed; copied inside World::instantiate, it follows the copy.
template <class T>
class Ref {
public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    Ref(T* target) : handle_(target ? static_cast<const Referable*>(target)->handle() : nullptr) {}
    Ref(T& target) : handle_(static_cast<const Referable&>(target).handle()) {}

    template <class U>
    requires std::is_base_of_v<T, U> Ref(const Ref<U>& other) : Ref(other.get()) {}

    Ref(const Ref& other) : handle_(detail::RemapScope::remap(other.handle_)) {}
    Ref(Ref&& other) noexcept = default;
    // A remapped copy of the handle is right on itself too.
    Ref& operator=(const Ref& other) { // NOLINT(bugprone-unhandled-self-assignment)
        handle_ = detail::RemapScope::remap(other.handle_);
        return *this;
    }
    Ref& operator=(Ref&& other) noexcept = default;
    Ref& operator=(T* target) { return *this = Ref(target); }

    // The target, or nullptr when it is gone or was never set.
    [[nodiscard]] T* get() const noexcept {
        if (!handle_ || handle_->target == nullptr) {
            return nullptr;
        }
        if constexpr (std::is_same_v<T, Referable>) {
            return handle_->target;
        } else {
            return static_cast<T*>(handle_->target);
        }
    }
    T* operator->() const noexcept { return get(); }
    T& operator*() const noexcept { return *get(); }
    explicit operator bool() const noexcept { return get() != nullptr; }

    void reset() noexcept { handle_.reset(); }

    // Narrows to a derived type; empty when the target is not one.
    template <class U>
    [[nodiscard]] Ref<U> as() const {
        return Ref<U>(dynamic_cast<U*>(get()));
    }

    friend bool operator==(const Ref& a, const Ref& b) noexcept { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, const T* b) noexcept { return a.get() == b; }

private:
    std::shared_ptr<detail::Handle> handle_;
};

} // namespace engine
