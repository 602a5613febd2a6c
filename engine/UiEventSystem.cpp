/*
 * Turns presses and releases of the pointer into button events. An update hit-tests the pointer
 * against the world's layout, climbs from the hit element to a button, then handles the press
 * before the release, so a tap that begins and ends in one step can still raise onPress, onRelease
 * and onClick in that order. The held button is kept in pressed_ from one step to the next.
 */
#include "engine/UiEventSystem.hpp"

#include "engine/Button.hpp"
#include "engine/GameObject.hpp"
#include "engine/Input.hpp"
#include "engine/UiDrawList.hpp"
#include "engine/World.hpp"

namespace engine {

Button* UiEventSystem::pressedButton() const {
    return pressed_.get();
}

namespace {

// getComponent<Button>() without the casts.
Button* buttonOf(const GameObject& object) {
    for (std::size_t i = 0; i < object.componentCount(); ++i) {
        Component& c = object.component(i);
        if (detail::ComponentAccess::kind(c) == detail::ComponentAccess::EngineKind::Button &&
            !c.removalPending()) {
            return static_cast<Button*>(&c);
        }
    }
    return nullptr;
}

} // namespace

void UiEventSystem::update(World& world, Input& input) {
    const UiDrawList& layout = world.uiLayout();
    const glm::vec2 p = input.pointerPosition();
    const UiHitTarget* hit = nullptr;
    // Targets are listed back to front, so the search runs from the end and its first match is the
    // topmost.
    for (auto it = layout.hitTargets.rbegin(); it != layout.hitTargets.rend(); ++it) {
        if (p.x >= it->min.x && p.x <= it->max.x && p.y >= it->min.y && p.y <= it->max.y) {
            hit = &*it;
            break;
        }
    }
    input.setPointerOverUI(hit != nullptr);

    // The nearest button on the hit element or above it takes the event; a
    // disabled one swallows it.
    Button* target = nullptr;
    if (hit != nullptr) {
        for (GameObject* o = hit->object; o != nullptr; o = o->parent()) {
            // An inactive button is passed over and the climb goes on, while a non-interactable
            // one ends it with no target.
            if (Button* b = buttonOf(*o); b != nullptr && b->isActiveAndEnabled()) {
                if (b->interactable && hit->interactable) {
                    target = b;
                }
                break;
            }
        }
    }

    if (input.pointerWentDown() && target != nullptr) {
        if (Button* old = pressed_.get()) {
            old->pressed_ = false;
        }
        // Set before the handler runs, so pressedButton() already gives this button inside
        // onPress.
        pressed_ = target;
        target->pressed_ = true;
        world.guard(*target, "onPress", [target] { target->onPress.raise(); });
    }
    if (input.pointerWentUp()) {
        if (Button* b = pressed_.get()) {
            b->pressed_ = false;
            pressed_.reset();
            world.guard(*b, "onRelease", [b] { b->onRelease.raise(); });
            // Press on A, slide to B and let go: A gets onRelease, and neither gets onClick.
            if (b == target && b->interactable && b->isActiveAndEnabled()) {
                world.guard(*b, "onClick", [b] { b->onClick.raise(); });
            }
        }
    }
}

} // namespace engine
