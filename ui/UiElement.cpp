/*
 * Moves an element between its rest position and a point off to one side, and fades or deactivates
 * it through tasks. Show and Hide only record the slide's two ends and its start time; onFrame
 * then moves the rect along that line until the slide is over. The fade and the delayed
 * deactivation are separate tasks that advance once per frame and share no state with the slide.
 */
#include "ui/UiElement.hpp"

#include "engine/CanvasGroup.hpp"
#include "engine/GameObject.hpp"
#include "engine/World.hpp"

#include <glm/geometric.hpp>

#include <algorithm>

namespace glintway {

glm::vec2 UiElement::UnitOrZero(glm::vec2 v) {
    // A marker at (30, 40) has length 50 and gives (0.6, 0.8), so a 200-unit slide is offset by
    // (120, 160). The threshold avoids dividing by a length near zero.
    const float len = glm::length(v);
    return len > 1e-5f ? v / len : glm::vec2(0.0f);
}

void UiElement::Init() {
    // Show and Hide can run before the first frame, so whichever call comes first captures the
    // rest position. Capturing again during a slide would make a displaced position the new rest.
    if (init) {
        return;
    }
    init = true;
    const auto* rect = gameObject().getComponent<engine::RectTransform>();
    const glm::vec2 p = rect != nullptr ? rect->anchoredPosition : glm::vec2(0.0f);
    startPosition = glm::vec3(p, 0.0f);
    targetPos = startPosition;
}

void UiElement::Show() {
    Init();
    action = true;
    startTimeHide = world().realtimeSinceStartup();
    currentPos = startPosition;
    if (const auto* marker = vector.get()) {
        currentPos += glm::vec3(kSlideDistance * UnitOrZero(marker->anchoredPosition), 0.0f);
    }
    targetPos = startPosition;
}

void UiElement::Hide() {
    Init();
    action = true;
    startTimeHide = world().realtimeSinceStartup();
    // From where it stands, so a hide that interrupts a show does not jump.
    const auto* rect = gameObject().getComponent<engine::RectTransform>();
    currentPos = rect != nullptr ? glm::vec3(rect->anchoredPosition, 0.0f) : startPosition;
    targetPos = startPosition;
    if (const auto* marker = vector.get()) {
        targetPos += glm::vec3(kSlideDistance * UnitOrZero(marker->anchoredPosition), 0.0f);
    }
}

void UiElement::onFirstFrame() {
    Init();
}

void UiElement::onFrame() {
    if (!action) {
        return;
    }
    // The factor 4 makes the slide last 0.25 s: after 0.1 s f is 0.4, which is 80 of the 200
    // units.
    const float f = (world().realtimeSinceStartup() - startTimeHide) * 4.0f;
    const float t = std::clamp(f, 0.0f, 1.0f);
    if (auto* rect = gameObject().getComponent<engine::RectTransform>()) {
        rect->anchoredPosition = glm::vec2(currentPos) + (glm::vec2(targetPos) - glm::vec2(currentPos)) * t;
    }
    // Tests the unclamped value after the move, so the element already stands exactly on its
    // target when the slide stops.
    if (f > 1.0f) {
        action = false;
    }
}

engine::ResumableTask UiElement::CanvasGroupAlpha(float alpha, float delay) {
    const engine::Ref<engine::CanvasGroup> group = gameObject().getComponent<engine::CanvasGroup>();
    if (!group) {
        co_return;
    }
    // Always from fully opaque or fully transparent, whatever the alpha was.
    const float from = alpha < 0.5f ? 1.0f : 0.0f;
    const float to = alpha < 0.5f ? 0.0f : 1.0f;
    const float start = world().realtimeSinceStartup();
    bool done = false;
    for (;;) {
        if (done || !group) {
            co_return;
        }
        // A zero-length fade is complete at once (instead of 0 / 0).
        const float v = delay > 0.0f ? (world().realtimeSinceStartup() - start) * (1.0f / delay) : 1.0f;
        group->alpha = from + (to - from) * std::clamp(v, 0.0f, 1.0f);
        if (v >= 1.0f) {
            group->alpha = alpha;
            done = true;
        }
        co_await engine::nextFrame();
    }
}

engine::ResumableTask UiElement::DisableDelay(float delay) {
    const float deadline = world().realtimeSinceStartup() + delay;
    bool passed = false;
    for (;;) {
        if (passed) {
            // Ends this element's tasks, this one included: nothing runs after it.
            gameObject().setActive(false);
            co_return;
        }
        if (world().realtimeSinceStartup() > deadline) {
            passed = true;
        }
        co_await engine::nextFrame();
    }
}

void UiElement::DisableDelayUI(float delay) {
    startTask(DisableDelay(delay));
}

engine::ResumableTask UiElement::FreezeInput(float delay) {
    // Up at once; down the way DisableDelay takes it.
    gameObject().setActive(true);
    // This is a plain function, not a coroutine: activation happens during the call, while the
    // countdown belongs to the returned task, which the caller has to start.
    return DisableDelay(delay);
}

} // namespace glintway
