/*
 * Eases a menu button's rectangle towards a target position and size, and swaps its normal and
 * pressed looks. For motion, the setters write just the goals: Show, Hide and PushTo set
 * targetPos, SetState sets maxScale, and onFrame then moves the rectangle towards them. While
 * action is set, a timed slide from currentPos owns the position and pushes are refused. Targets
 * are computed from startPosition, so Show and Hide run InitPosition themselves when the first
 * frame has not come yet.
 */
#include "ui/Button2D.hpp"

#include "ui/UiElement.hpp"

#include "engine/GameObject.hpp"
#include "engine/World.hpp"

#include <glm/geometric.hpp>

#include <algorithm>

namespace glintway {

void Button2D::InitPosition() {
    if (const engine::Image* image = uiImage.get()) {
        uiRect = image->gameObject().getComponent<engine::RectTransform>();
    }
    if (uiTextGlow) {
        const engine::Text* label = uiText.get();
        uiTextGlow = label != nullptr ? label->gameObject().getComponent<engine::Outline>() : nullptr;
    }
    if (const engine::Text* label = uiText.get()) {
        uiRect = label->gameObject().getComponent<engine::RectTransform>();
    }
    if (const engine::RectTransform* rect = uiRect.get()) {
        startPosition = glm::vec3(rect->anchoredPosition, 0.0f);
    }
    // A Show or Hide before the first frame has already set a target, and the second pass from
    // onFirstFrame must not overwrite it.
    if (!isInit) {
        // Rest is where an idle button eases to until a slide or push says
        // otherwise (not the anchor, where a zero target would pull it).
        targetPos = startPosition;
    }
    isInit = true;
}

void Button2D::onFirstFrame() {
    InitPosition();
    if (const engine::RectTransform* rect = uiRect.get()) {
        startScale = rect->localScale();
    }
    maxScale = startScale;
}

void Button2D::SetState(bool pressed) {
    engine::Image* image = uiImage.get();
    engine::Text* label = uiText.get();
    engine::Outline* glow = uiTextGlow.get();
    if (!pressed) {
        if (image != nullptr) {
            image->sprite = normalSpr;
            image->color.a = normalAlpha;
        }
        if (glow != nullptr) {
            glow->setEnabled(false);
        }
        if (label != nullptr) {
            label->color.a = normalAlpha;
        }
        maxScale = startScale;
    }
    // Pressing an unlatched button matches neither branch, so its look stays as it was.
    if (locked && pressed) {
        if (image != nullptr) {
            image->sprite = pressedSpr;
            image->color.a = pressedAlpha;
        }
        if (glow != nullptr) {
            glow->setEnabled(true);
        }
        if (label != nullptr) {
            label->color.a = pressedAlpha;
        }
        // Scaled from startScale rather than the current size, so repeated calls do not compound:
        // 1.0 gives 1.2 however often it is pressed.
        maxScale = startScale * scaleFactor;
    }
}

void Button2D::Locked(bool state) {
    locked = state;
    SetState(state);
}

void Button2D::PlayLocked(bool state) {
    playLocked = state;
}

void Button2D::Show() {
    if (!isInit) {
        InitPosition();
    }
    action = true;
    startTimeHide = world().realtimeSinceStartup();
    // 200 units from the anchor, not from the rest position. Without a marker
    // the button stays at rest.
    const engine::RectTransform* marker = vector.get();
    currentPos = marker != nullptr
                     ? glm::vec3(kSlideDistance * UiElement::UnitOrZero(marker->anchoredPosition), 0.0f)
                     : startPosition;
    targetPos = startPosition;
}

void Button2D::Hide() {
    if (!isInit) {
        InitPosition();
    }
    action = true;
    startTimeHide = world().realtimeSinceStartup();
    targetPos = startPosition;
    if (const engine::RectTransform* marker = vector.get()) {
        const glm::vec2 away = marker->anchoredPosition - glm::vec2(startPosition);
        targetPos += glm::vec3(kSlideDistance * UiElement::UnitOrZero(away), 0.0f);
    }
    locked = false;
    playLocked = false;
    SetState(false);
    const engine::RectTransform* rect = uiRect.get();
    // The slide starts from where the rectangle is now, so hiding halfway through another slide
    // causes no jump.
    currentPos = rect != nullptr ? glm::vec3(rect->anchoredPosition, 0.0f) : startPosition;
}

void Button2D::PushTo(bool state) {
    if (state) {
        targetPos = startPosition;
        if (const engine::RectTransform* marker = vector.get()) {
            const glm::vec2 away = marker->anchoredPosition - glm::vec2(startPosition);
            targetPos += glm::vec3(kPushDistance * UiElement::UnitOrZero(away), 0.0f);
        }
    } else {
        targetPos = startPosition;
    }
}

void Button2D::Push(bool state) {
    // A release is not held back by playLocked: a button pushed earlier can still return to rest
    // after the flag is cleared.
    if (action || (state && !playLocked)) {
        return;
    }
    PushTo(state);
}

void Button2D::PushNow(bool state) {
    if (action) {
        return;
    }
    PushTo(state);
}

void Button2D::onFrame() {
    engine::RectTransform* rect = uiRect.get();
    if (rect == nullptr) {
        return;
    }
    const glm::vec2 target(targetPos);
    if (action) {
        // The factor 4 makes a slide last a quarter of a second; after 0.125 s, f is 0.5 and the
        // button is halfway.
        const float f = (world().realtimeSinceStartup() - startTimeHide) * 4.0f;
        const glm::vec2 from(currentPos);
        rect->anchoredPosition = from + (target - from) * std::clamp(f, 0.0f, 1.0f);
        // Tested after the clamped write above, so the last frame of a slide lands exactly on the
        // target before the per-frame ease takes over.
        if (f > 1.0f) {
            action = false;
        }
    } else {
        // A fixed fraction per frame: the ease is quicker at higher frame rates.
        rect->anchoredPosition += (target - rect->anchoredPosition) * 0.1f;
    }
    // The size eases during slides too. Each frame covers a fifth of what is left: from 1.0
    // towards 1.2 it goes 1.04, then 1.072.
    const glm::vec3 s = rect->localScale();
    const float x = s.x + (maxScale.x - s.x) * 0.2f;
    const float y = s.y + (maxScale.y - s.y) * 0.2f;
    rect->setLocalScale({x, y, 0.0f});
}

} // namespace glintway
