#pragma once

#include "engine/MessageTable.hpp"
#include "engine/Referable.hpp"
#include "engine/ResumableTask.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class GameObject;
class Transform;
class World;

namespace detail {
struct TaskRecord;
}

// Base of every component. The world calls, within each frame and in this
// order: onFirstFrame (once, before the first onFrame, only when active),
// onFrame, onAfterFrame, onTriggerBegin; onCreate runs at once when the
// component is added or instantiated, onDestroy when its removal happens at the
// end of a frame. Every component must be copyable: instantiate copies them.
class Component : public Referable {
public:
    ~Component() override;

    virtual void onCreate() {}
    virtual void onFirstFrame() {}
    virtual void onFrame() {}
    virtual void onAfterFrame() {}
    virtual void onDestroy() {}
    virtual void onTriggerBegin(GameObject& other) { (void)other; }

    [[nodiscard]] GameObject& gameObject() const { return *owner_; }
    [[nodiscard]] Transform& transform() const;
    // The world of the owner (the current world for prefab components).
    [[nodiscard]] World& world() const;

    [[nodiscard]] bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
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
    Component();
    // A copy takes the scene values; its engine state (owner, tasks, first
    // frame) starts fresh.
    Component(const Component& other);
    Component& operator=(const Component&) = delete;

private:
    friend class GameObject;
    friend class World;

    using Cloner = std::unique_ptr<Component> (*)(const Component&);

    GameObject* owner_ = nullptr;
    const MessageTable* messages_;
    Cloner cloner_ = nullptr;
    std::uint64_t creationIndex_ = 0;
    std::size_t slot_ = 0; // index in the world's component list
    bool enabled_ = true;
    bool started_ = false;
    bool removalPending_ = false;
    bool registered_ = false;
    std::vector<std::shared_ptr<detail::TaskRecord>> tasks_;
};

} // namespace engine
