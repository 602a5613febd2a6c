#pragma once

#include "engine/BlockPool.hpp"
#include "engine/Component.hpp"
#include "engine/Referable.hpp"
#include "engine/Transform.hpp"
#include "engine/Value.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {

class World;

// A named object of the scene (or of a prefab): an active flag, a transform,
// ordered children it owns and the components it owns. Made by World.
class GameObject final : public Referable {
public:
    ~GameObject() override;

    // From the block pool, as components are (a tile is a few objects).
    static void* operator new(std::size_t size) { return BlockPool::take(size); }
    static void operator delete(void* p, std::size_t size) noexcept { BlockPool::give(p, size); }
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    [[nodiscard]] const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    [[nodiscard]] bool activeSelf() const { return activeSelf_; }
    [[nodiscard]] bool activeInHierarchy() const { return activeInHierarchy_; }
    // Deactivating ends the tasks of every component below that goes inactive.
    void setActive(bool active);

    [[nodiscard]] Transform& transform() { return transform_; }
    [[nodiscard]] const Transform& transform() const { return transform_; }

    [[nodiscard]] GameObject* parent() const { return parent_; }
    [[nodiscard]] std::size_t childCount() const { return children_.size(); }
    [[nodiscard]] GameObject& child(std::size_t index) const;
    // The first direct child with this exact name.
    [[nodiscard]] GameObject* findChild(std::string_view name) const;
    // The first object of this exact name below this one, depth first.
    [[nodiscard]] GameObject* findDescendant(std::string_view name) const;
    [[nodiscard]] bool isDescendantOf(const GameObject& other) const;

    template <class T, class... Args>
    T& addComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>, "components derive from engine::Component");
        static_assert(std::is_copy_constructible_v<T>, "components must be copyable for instantiate");
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& result = *component;
        component->messages_ = &MessageTable::of<T>();
        component->kind_ = Component::engineKindOf<T>(*component);
        component->hooks_ = Component::engineHooksOf<T>();
        component->cloner_ = [](const Component& c) -> std::unique_ptr<Component> {
            return std::make_unique<T>(static_cast<const T&>(c));
        };
        attach(std::move(component));
        return result;
    }

    // The first component of type T that is not being removed, or nullptr.
    template <class T>
    [[nodiscard]] T* getComponent() const {
        for (const auto& c : components_) {
            if (!c->removalPending_) {
                if (auto* t = dynamic_cast<T*>(c.get())) {
                    return t;
                }
            }
        }
        return nullptr;
    }

    // This object first, then its ancestors.
    template <class T>
    [[nodiscard]] T* getComponentInParent() const {
        for (const GameObject* o = this; o != nullptr; o = o->parent_) {
            if (T* t = o->getComponent<T>()) {
                return t;
            }
        }
        return nullptr;
    }

    // This object first, then its descendants depth first.
    template <class T>
    [[nodiscard]] T* getComponentInChildren() const {
        if (T* t = getComponent<T>()) {
            return t;
        }
        for (const auto& c : children_) {
            if (T* t = c->getComponentInChildren<T>()) {
                return t;
            }
        }
        return nullptr;
    }

    template <class T>
    [[nodiscard]] std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_) {
            if (!c->removalPending_) {
                if (auto* t = dynamic_cast<T*>(c.get())) {
                    out.push_back(t);
                }
            }
        }
        return out;
    }

    [[nodiscard]] std::size_t componentCount() const { return components_.size(); }
    [[nodiscard]] Component& component(std::size_t index) const { return *components_.at(index); }

    // Calls the handler `name` on every active component of this object that
    // declared it. A handler whose parameter does not fit `arg` is skipped and
    // logged; no handler at all is silent.
    void sendMessage(std::string_view name, const Value& arg = {});

    [[nodiscard]] World& world() const { return *world_; }
    // Part of a prefab (a template outside the live scene).
    [[nodiscard]] bool isPrefab() const { return prefab_; }
    [[nodiscard]] bool removalPending() const { return removalPending_; }

private:
    friend class World;
    friend class Transform;

    GameObject(World& world, std::string name, bool prefab);
    // A copy's, on the handle instantiate mapped for it.
    GameObject(World& world, std::string name, bool prefab, std::shared_ptr<detail::Handle> handle);
    void attach(std::unique_ptr<Component> component);
    void refreshHierarchy(bool parentActive);
    void initHierarchy(bool parentActive);

    World* world_;
    std::string name_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool prefab_ = false;
    bool removalPending_ = false;
    // Mesh renderers and text meshes registered on this object and below it:
    // the render frame's walk skips a tree that holds none (a canvas's).
    std::uint32_t renderersBelow_ = 0;
    Transform transform_;
    GameObject* parent_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

} // namespace engine
