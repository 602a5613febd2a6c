/*
 * Keeps a tree of objects and their components in step: each object owns both and caches whether
 * it and all its ancestors are active. A change of that state runs down the tree through
 * refreshHierarchy, which copies it into the components, while initHierarchy fills the same caches
 * silently. New components enter through attach, and sendMessage calls their handlers by name.
 */
#include "engine/GameObject.hpp"

#include "engine/World.hpp"

#include <fmt/format.h>

namespace engine {

GameObject::GameObject(World& world, std::string name, bool prefab)
    : world_(&world), name_(std::move(name)), prefab_(prefab), transform_(*this) {}

GameObject::GameObject(World& world, std::string name, bool prefab, std::shared_ptr<detail::Handle> handle)
    : Referable(std::move(handle)), world_(&world), name_(std::move(name)), prefab_(prefab),
      transform_(*this) {}

GameObject::~GameObject() {
    // Children first, then our own components, so nothing outlives its parent.
    children_.clear();
    components_.clear();
}

void GameObject::setActive(bool active) {
    if (activeSelf_ == active) {
        return;
    }
    activeSelf_ = active;
    // A root counts as having an active parent, so its own flag alone decides.
    refreshHierarchy(parent_ == nullptr || parent_->activeInHierarchy_);
}

void GameObject::refreshHierarchy(bool parentActive) {
    const bool now = parentActive && activeSelf_;
    // Children depend on this value and their own flags, so an unchanged result ends the walk.
    // Switching off a child of an inactive parent leaves false as false: no tasks are stopped and
    // the world is not told.
    if (now == activeInHierarchy_) {
        return;
    }
    activeInHierarchy_ = now;
    for (auto& c : components_) {
        c->objectActive_ = now;
        if (!now) {
            c->stopAllTasks();
        }
        if (!prefab_ && c->registered_) {
            world_->componentSwitched(*c);
        }
    }
    for (auto& child : children_) {
        child->refreshHierarchy(now);
    }
}

// Unlike refreshHierarchy, visits the whole subtree even where the value is unchanged, stops no
// tasks and tells the world nothing.
void GameObject::initHierarchy(bool parentActive) {
    activeInHierarchy_ = parentActive && activeSelf_;
    for (auto& c : components_) {
        c->objectActive_ = activeInHierarchy_;
    }
    for (auto& child : children_) {
        child->initHierarchy(activeInHierarchy_);
    }
}

GameObject& GameObject::child(std::size_t index) const {
    return *children_.at(index);
}

GameObject* GameObject::findChild(std::string_view name) const {
    for (const auto& c : children_) {
        if (c->name_ == name) {
            return c.get();
        }
    }
    return nullptr;
}

// A child's whole subtree is searched before its next sibling, so a match deep under the first
// child wins over the second child itself.
GameObject* GameObject::findDescendant(std::string_view name) const {
    for (const auto& c : children_) {
        if (c->name_ == name) {
            return c.get();
        }
        if (GameObject* d = c->findDescendant(name)) {
            return d;
        }
    }
    return nullptr;
}

bool GameObject::isDescendantOf(const GameObject& other) const {
    for (const GameObject* o = parent_; o != nullptr; o = o->parent_) {
        if (o == &other) {
            return true;
        }
    }
    return false;
}

void GameObject::attach(std::unique_ptr<Component> component) {
    Component& c = *component;
    c.owner_ = this;
    c.transform_ = &transform_;
    c.world_ = world_;
    // Copied here because refreshHierarchy writes it only on a change.
    c.objectActive_ = activeInHierarchy_;
    components_.push_back(std::move(component));
    if (!prefab_) {
        // By now the component is listed and its links are set, so onCreate can already use them.
        world_->registerComponent(c);
        world_->guard(c, "onCreate", [&c] { c.onCreate(); });
    }
}

void GameObject::sendMessage(std::string_view name, const Value& arg) {
    // Handlers may add components; walk by index over the ones present now.
    const std::size_t count = components_.size();
    for (std::size_t i = 0; i < count && i < components_.size(); ++i) {
        Component& c = *components_[i];
        if (!c.isActiveAndEnabled()) {
            continue;
        }
        const char* expected = nullptr;
        MessageTable::Result result = MessageTable::Result::NotHandled;
        // An exception leaving invoke skips the assignment, so the result stays NotHandled and no
        // mismatch is logged.
        world_->guard(c, name, [&] { result = c.messages().invoke(c, name, arg, &expected); });
        if (result == MessageTable::Result::Mismatch) {
            world_->log().logError(fmt::format("Message '{}' to '{}' skipped: the handler takes {}, not {}",
                                               name, name_, expected != nullptr ? expected : "?",
                                               arg.kindName()));
        }
    }
}

} // namespace engine
