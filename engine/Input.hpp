#pragma once

#include "engine/Key.hpp"
#include "engine/Touch.hpp"

#include <glm/vec2.hpp>

#include <array>
#include <string>
#include <vector>

namespace engine {

// This display frame's input, as the platform delivered it. Edges ("went
// down", "went up", typed text, touch phases) reach exactly one fixed step:
// the first the frame runs. A frame that runs none keeps them for the next. Pointer and touch positions are
// pixels of the game's screen, origin at the lower left, y up.
class Input {
public:
    // Game side.
    [[nodiscard]] bool pointerWentDown() const { return pointerWentDown_; }
    [[nodiscard]] bool pointerHeld() const { return pointerHeld_; }
    [[nodiscard]] bool pointerWentUp() const { return pointerWentUp_; }
    [[nodiscard]] glm::vec2 pointerPosition() const { return pointerPosition_; }

    [[nodiscard]] int touchCount() const { return static_cast<int>(touches_.size()); }
    [[nodiscard]] const Touch& touch(int index) const { return touches_.at(static_cast<std::size_t>(index)); }

    [[nodiscard]] bool keyWentDown(Key key) const { return keyDown_[index(key)]; }
    [[nodiscard]] bool keyHeld(Key key) const { return keyHeld_[index(key)]; }
    [[nodiscard]] bool keyWentUp(Key key) const { return keyUp_[index(key)]; }
    // UTF-8 text typed this frame (for name entry on a physical keyboard).
    [[nodiscard]] const std::string& textTyped() const { return text_; }

    // Whether the pointer is over a user-interface element that takes pointer
    // input; set by the UI event system at the start of each step. Where the
    // pointer is, no more: see consumed().
    [[nodiscard]] bool isPointerOverUI() const { return pointerOverUI_; }

    // A component that acts on this step's input claims it, so the game code
    // after it leaves it alone: the pause controller, which runs first, takes
    // a paused run's taps and keys from the run. Cleared at the start of
    // every step.
    void consume() noexcept { consumed_ = true; }
    [[nodiscard]] bool consumed() const noexcept { return consumed_; }

    [[nodiscard]] bool hasFocus() const { return focused_; }
    [[nodiscard]] bool focusLost() const { return focusLost_; }
    [[nodiscard]] bool focusGained() const { return focusGained_; }

    // World side. At the start of each step: nothing consumed yet.
    void beginStep() noexcept { consumed_ = false; }
    // After the step that saw them: edges cleared, touches that began or moved
    // now stationary, ended ones gone.
    void endStep();
    // Platform side: feed the events of a display frame.
    void feedPointerMove(glm::vec2 position);
    void feedPointerButton(bool down, glm::vec2 position);
    void feedKey(Key key, bool down);
    void feedText(const std::string& utf8);
    // The touches of this frame, with phases the platform worked out. A Began
    // or Ended that no step has seen yet is kept.
    void setTouches(std::vector<Touch> touches);
    void feedFocus(bool focused);
    void setPointerOverUI(bool over) { pointerOverUI_ = over; }

private:
    static std::size_t index(Key key) { return static_cast<std::size_t>(key); }

    bool pointerWentDown_ = false;
    bool pointerHeld_ = false;
    bool pointerWentUp_ = false;
    glm::vec2 pointerPosition_{0.0f};
    std::vector<Touch> touches_;
    static constexpr std::size_t kKeys = static_cast<std::size_t>(Key::Count);
    std::array<bool, kKeys> keyDown_{};
    std::array<bool, kKeys> keyHeld_{};
    std::array<bool, kKeys> keyUp_{};
    std::string text_;
    bool pointerOverUI_ = false;
    bool consumed_ = false;
    bool focused_ = true;
    bool focusLost_ = false;
    bool focusGained_ = false;
    // A key edge was fed since the last endStep (most steps have none, and
    // clearing the key tables would be most of endStep's work).
    bool keyEdges_ = false;
};

} // namespace engine
