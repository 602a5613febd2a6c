#pragma once

#include "engine/Component.hpp"
#include "engine/RectTransform.hpp"
#include "engine/Ref.hpp"
#include "engine/ResumableTask.hpp"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace glintway {

// A panel or label that slides into its place on the canvas and out again
// (0.25 s of real time, 200 units along its marker's direction) and fades
// with its group. The menu controller drives it; every clock here is real
// time, so the menus move the same while the game is paused or slowed.
class UiElement : public engine::Component {
public:
    // Direction marker: the direction of its anchored position is where the
    // element leaves to and arrives from. None: it never leaves its rest.
    engine::Ref<engine::RectTransform> vector;

    // The unit vector of a marker's direction; none for a marker placed on its
    // anchor. Buttons slide along markers the same way.
    [[nodiscard]] static glm::vec2 UnitOrZero(glm::vec2 v);

    bool init = false;
    glm::vec3 startPosition{0.0f}; // rest position, captured once
    glm::vec3 currentPos{0.0f};    // where the running slide starts
    glm::vec3 targetPos{0.0f};     // where it ends
    float startTimeHide = 0.0f;    // real time the running slide began
    bool action = false;           // a slide is running

    // Distance of the off-screen point from the rest position.
    static constexpr float kSlideDistance = 200.0f;

    // Captures the rest position the first time only.
    void Init();
    // Slides in from the off-screen point to rest.
    void Show();
    // Slides from where the element stands to the off-screen point.
    void Hide();

    // Fades the group alpha of this object from 0 to 1 (alpha >= 0.5) or from
    // 1 to 0 over `delay` seconds, then sets exactly `alpha`. Start it on
    // this element.
    [[nodiscard]] engine::ResumableTask CanvasGroupAlpha(float alpha, float delay);
    // Deactivates this object on the first frame after the one in which real
    // time was seen past now + `delay`. Start it on this element.
    [[nodiscard]] engine::ResumableTask DisableDelay(float delay);
    // For binding to a scene event: starts DisableDelay on this element.
    void DisableDelayUI(float delay);
    // Activates this object at once, then deactivates it as DisableDelay does.
    [[nodiscard]] engine::ResumableTask FreezeInput(float delay);

    void onFirstFrame() override;
    void onFrame() override;
};

} // namespace glintway
