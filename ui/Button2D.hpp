#pragma once

#include "engine/Component.hpp"
#include "engine/Image.hpp"
#include "engine/Outline.hpp"
#include "engine/RectTransform.hpp"
#include "engine/Ref.hpp"
#include "engine/Text.hpp"

#include <glm/vec3.hpp>

#include <string>

namespace glintway {

// An on-screen menu button: a normal and a pressed look (sprite, opacity,
// outline glow, size), slides in and out with its screen (real time), a nudge
// towards its marker while pushed, and a smooth ease of position and size
// every frame between slides.
class Button2D : public engine::Component {
public:
    std::string normalSpr;  // sprite of the normal look
    std::string pressedSpr; // sprite of the pressed look
    float normalAlpha = 0.6f;
    float pressedAlpha = 1.0f;
    float scaleFactor = 1.2f; // size of the pressed look
    engine::Ref<engine::Image> uiImage;
    engine::Ref<engine::Text> uiText;
    // Replaced at initialisation by the outline of the label's object.
    engine::Ref<engine::Outline> uiTextGlow;
    // What moves and scales: the label's rectangle, else the image's, else this.
    engine::Ref<engine::RectTransform> uiRect;
    // Direction marker.
    engine::Ref<engine::RectTransform> vector;

    bool isInit = false;
    glm::vec3 startPosition{0.0f};
    glm::vec3 startScale{1.0f};
    glm::vec3 maxScale{1.0f};
    glm::vec3 currentPos{0.0f};
    glm::vec3 targetPos{0.0f};
    float startTimeHide = 0.0f;
    bool action = false;
    bool locked = false;

    // When clear, Push(true) nudges no button.
    inline static bool playLocked = false;

    static constexpr float kSlideDistance = 200.0f;
    static constexpr float kPushDistance = 100.0f;

    void Show();
    // Unlatches, clears playLocked, returns to the normal look and slides out.
    void Hide();
    // false: the normal look; true: the pressed look, only while latched.
    void SetState(bool pressed);
    void Locked(bool state);
    void PlayLocked(bool state);
    // Towards the marker (true, only while playLocked) or back to rest; not during a slide.
    void Push(bool state);
    // Push without the playLocked condition.
    void PushNow(bool state);

    void onFirstFrame() override;
    void onFrame() override;

private:
    // Finds the moving rectangle and captures the rest position.
    void InitPosition();
    void PushTo(bool state);
};

} // namespace glintway
