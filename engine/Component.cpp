/*
 * Carries a component's switches and tasks between the component and its world. Both setters
 * change their flag first and then tell the world, but only while the component is registered.
 * Tasks start through the world's scheduler, while tasks_ keeps a shared record of each so that
 * the component can count and stop them. Finished records stay there until a later start or stop
 * sweeps them out.
 */
#include "engine/Component.hpp"

#include "engine/Button.hpp"
#include "engine/Camera.hpp"
#include "engine/Canvas.hpp"
#include "engine/CanvasGroup.hpp"
#include "engine/Collider.hpp"
#include "engine/GameObject.hpp"
#include "engine/Image.hpp"
#include "engine/MeshRenderer.hpp"
#include "engine/Outline.hpp"
#include "engine/RectTransform.hpp"
#include "engine/TaskScheduler.hpp"
#include "engine/Text.hpp"
#include "engine/TextMesh.hpp"
#include "engine/World.hpp"

namespace engine {

Component::Component() : messages_(&MessageTable::of<Component>()) {}

// The members not listed take their defaults, so the copy has no owner, no list slots and no
// tasks. A new field that a copy should keep must be added here.
Component::Component(const Component& other)
    : Referable(other), messages_(other.messages_), cloner_(other.cloner_), kind_(other.kind_),
      hooks_(other.hooks_), enabled_(other.enabled_) {}

// The first match wins, so the order decides for a class that derives from two of the tested
// types.
Component::EngineKind Component::classifyEngineKind(const Component& c) {
    // Once per class (engineKindOf); subclasses count as what they derive from.
    if (dynamic_cast<const Collider*>(&c) != nullptr) {
        return EngineKind::Collider;
    }
    if (dynamic_cast<const Camera*>(&c) != nullptr) {
        return EngineKind::Camera;
    }
    if (dynamic_cast<const MeshRenderer*>(&c) != nullptr) {
        return EngineKind::MeshRenderer;
    }
    if (dynamic_cast<const TextMesh*>(&c) != nullptr) {
        return EngineKind::TextMesh;
    }
    if (dynamic_cast<const Canvas*>(&c) != nullptr) {
        return EngineKind::Canvas;
    }
    if (dynamic_cast<const RectTransform*>(&c) != nullptr) {
        return EngineKind::RectTransform;
    }
    if (dynamic_cast<const CanvasGroup*>(&c) != nullptr) {
        return EngineKind::CanvasGroup;
    }
    if (dynamic_cast<const Button*>(&c) != nullptr) {
        return EngineKind::Button;
    }
    if (dynamic_cast<const Image*>(&c) != nullptr) {
        return EngineKind::Image;
    }
    if (dynamic_cast<const Text*>(&c) != nullptr) {
        return EngineKind::Text;
    }
    if (dynamic_cast<const Outline*>(&c) != nullptr) {
        return EngineKind::Outline;
    }
    return EngineKind::Other;
}

void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) {
        return;
    }
    enabled_ = enabled;
    if (registered_) {
        world().componentSwitched(*this);
    }
}

void Component::setFrameCalls(bool on) {
    // The flag is stored inverted: setFrameCalls(true) with frameCallsOff_ already false changes
    // nothing.
    if (frameCallsOff_ == !on) {
        return;
    }
    frameCallsOff_ = !on;
    if (registered_) {
        world().frameCallsSwitched(*this);
    }
}

Component::~Component() {
    stopAllTasks();
}

World& Component::currentWorld() {
    return World::current();
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !removalPending_ && owner_ != nullptr && owner_->activeInHierarchy() &&
           !owner_->isPrefab();
}

TaskHandle Component::startTask(ResumableTask task) {
    std::erase_if(tasks_, [](const auto& r) { return r->finished; });
    // enabled_ is not tested, so a disabled component on an active object can still start tasks.
    if (owner_ == nullptr || owner_->isPrefab() || !owner_->activeInHierarchy() || removalPending_) {
        // Like the engine it mirrors: an inactive component cannot start a task.
        return {};
    }
    auto record = world().tasks().start(*this, std::move(task));
    tasks_.push_back(record);
    return TaskHandle(record);
}

void Component::stopAllTasks() {
    for (auto& r : tasks_) {
        if (r->scheduler != nullptr) {
            r->scheduler->stop(*r);
        }
    }
    // Erased after the loop, since erasing inside it would invalidate its iterators; a record not
    // yet finished stays.
    std::erase_if(tasks_, [](const auto& r) { return r->finished; });
}

std::size_t Component::runningTaskCount() const {
    std::size_t n = 0;
    for (const auto& r : tasks_) {
        // Of three records, one finished and one asked to stop, the count is 1.
        n += (!r->finished && !r->stopRequested) ? 1 : 0;
    }
    return n;
}

} // namespace engine
