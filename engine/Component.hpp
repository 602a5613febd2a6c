#pragma once

#include "engine/BlockPool.hpp"
#include "engine/MessageTable.hpp"
#include "engine/Referable.hpp"
#include "engine/ResumableTask.hpp"

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace engine {

class GameObject;
class Transform;
class World;

namespace detail {
struct TaskRecord;
struct ComponentAccess;
} // namespace detail

// Base of every component. The world calls, within each frame and in this
// order: onFirstFrame (once, before the first onFrame, only when active),
// onFrame, onAfterFrame, onTriggerBegin; onCreate runs at once when the
// component is added or instantiated, onDestroy when its removal happens at the
// end of a frame. Every component must be copyable: instantiate copies them.
//
// In the first-frame, frame and after-frame passes components run by
// executionOrder(), lowest first, and in creation order among equal orders.
class Component : public Referable {
public:
    ~Component() override;

    // Where this component runs in each pass of a step: lower first. A class
    // that must see the step before the others (the pause controller, which
    // takes the input of a paused run) says so here instead of relying on
    // being made first. Read once, when the component joins the world.
    [[nodiscard]] virtual int executionOrder() const { return 0; }

    // Components come and go by the thousand (a tween every move, a tile's
    // dozen parts): their memory comes from the block pool.
    static void* operator new(std::size_t size) { return BlockPool::take(size); }
    static void operator delete(void* p, std::size_t size) noexcept { BlockPool::give(p, size); }
    static void* operator new(std::size_t size, std::align_val_t align) {
        return ::operator new(size, align);
    }
    static void operator delete(void* p, std::size_t, std::align_val_t align) noexcept {
        ::operator delete(p, align);
    }

    virtual void onCreate() {}
    virtual void onFirstFrame() {}
    virtual void onFrame() {}
    virtual void onAfterFrame() {}
    virtual void onDestroy() {}
    virtual void onTriggerBegin(GameObject& other) { (void)other; }

    [[nodiscard]] GameObject& gameObject() const { return *owner_; }
    [[nodiscard]] Transform& transform() const { return *transform_; }
    // The world of the owner (the current world for prefab components).
    [[nodiscard]] World& world() const { return world_ != nullptr ? *world_ : currentWorld(); }

    [[nodiscard]] bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Enabled, on an object active in the hierarchy, and not being removed.
    [[nodiscard]] bool isActiveAndEnabled() const;

    // Runs the task at once up to its first wait; it then belongs to this
    // component and ends when the component is removed or its object deactivated.
    TaskHandle startTask(ResumableTask task);
    void stopAllTasks();
    [[nodiscard]] std::size_t runningTaskCount() const;

    [[nodiscard]] const MessageTable& messages() const { return *messages_; }
    [[nodiscard]] bool hadFirstFrame() const { return started_; }
    [[nodiscard]] bool removalPending() const { return removalPending_; }

protected:
    // Leaves (false) or rejoins (true) the world's onFrame pass. A component
    // that has nothing to do for a while (a finished tween waiting for its
    // removal) then costs the steps nothing. One that rejoins during a pass
    // is called from the next step on.
    void setFrameCalls(bool on);

    Component();
    // A copy takes the scene values; its engine state (owner, tasks, first
    // frame) starts fresh.
    Component(const Component& other);
    Component& operator=(const Component&) = delete;

private:
    friend class GameObject;
    friend class World;
    friend struct detail::ComponentAccess;

    using Cloner = std::unique_ptr<Component> (*)(const Component&);

    // What the engine itself looks for in a component, worked out once per
    // class, so the frame needs no dynamic_cast to find its colliders,
    // cameras, renderers and user-interface parts.
    enum class EngineKind : std::uint8_t {
        Other,
        Collider,
        Camera,
        MeshRenderer,
        TextMesh,
        Canvas,
        RectTransform,
        CanvasGroup,
        Button,
        Image,
        Text,
        Outline,
    };
    // The parts the user-interface layout reads.
    [[nodiscard]] static constexpr bool isUiEngineKind(EngineKind k) noexcept {
        return k >= EngineKind::Canvas;
    }
    [[nodiscard]] static EngineKind classifyEngineKind(const Component& c);
    template <class T>
    [[nodiscard]] static EngineKind engineKindOf(const Component& c) {
        static const EngineKind kind = classifyEngineKind(c);
        return kind;
    }

    // The per-step callbacks a class overrides; the world calls only those.
    // A class whose override it cannot see (not public) counts as having one.
    enum EngineHook : std::uint8_t { kFrameHook = 1, kAfterFrameHook = 2 };
    template <class T>
    [[nodiscard]] static constexpr std::uint8_t engineHooksOf() noexcept {
        std::uint8_t hooks = kFrameHook | kAfterFrameHook;
        if constexpr (requires { &T::onFrame; }) {
            if constexpr (std::is_same_v<decltype(&T::onFrame), void (Component::*)()>) {
                hooks &= static_cast<std::uint8_t>(~kFrameHook);
            }
        }
        if constexpr (requires { &T::onAfterFrame; }) {
            if constexpr (std::is_same_v<decltype(&T::onAfterFrame), void (Component::*)()>) {
                hooks &= static_cast<std::uint8_t>(~kAfterFrameHook);
            }
        }
        return hooks;
    }

    static constexpr std::uint32_t kNoListSlot = ~std::uint32_t{0};
    // World::current(), for a component not yet on an object.
    [[nodiscard]] static World& currentWorld();

    GameObject* owner_ = nullptr;
    Transform* transform_ = nullptr; // the owner's, read every step by tweens and colliders
    World* world_ = nullptr;         // the owner's, read every step by tweens
    const MessageTable* messages_;
    Cloner cloner_ = nullptr;
    std::uint64_t creationIndex_ = 0;
    std::size_t slot_ = 0; // index in the world's component list
    // Indices in the world's per-callback lists.
    std::uint32_t frameSlot_ = kNoListSlot;
    std::uint32_t afterFrameSlot_ = kNoListSlot;
    int order_ = 0; // executionOrder() when registered
    EngineKind kind_ = EngineKind::Other;
    std::uint8_t hooks_ = kFrameHook | kAfterFrameHook;
    bool enabled_ = true;
    // The owner's activeInHierarchy(), kept here by the owner so that the
    // per-step test reads the component alone.
    bool objectActive_ = true;
    bool started_ = false;
    bool removalPending_ = false;
    bool registered_ = false;
    // In the world's list of components waiting for their first frame.
    bool queued_ = false;
    // Out of the onFrame pass by setFrameCalls(false).
    bool frameCallsOff_ = false;
    std::vector<std::shared_ptr<detail::TaskRecord>> tasks_;
};

namespace detail {

// What the engine's own parts (the layout, the event system) read of a
// component beyond its public face.
struct ComponentAccess {
    using EngineKind = Component::EngineKind;
    [[nodiscard]] static EngineKind kind(const Component& c) noexcept { return c.kind_; }
};

} // namespace detail

} // namespace engine
