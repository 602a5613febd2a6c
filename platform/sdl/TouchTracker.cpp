#include "platform/sdl/TouchTracker.hpp"

#include "engine/Input.hpp"

#include <algorithm>

namespace engine {

Touch* TouchTracker::find(std::int64_t id) {
    auto it =
        std::find_if(touches_.begin(), touches_.end(), [id](const Touch& t) { return t.fingerId == id; });
    return it == touches_.end() ? nullptr : &*it;
}

void TouchTracker::beginFrame() {
    std::erase_if(touches_, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Cancelled;
    });
    for (Touch& t : touches_) {
        t.phase = TouchPhase::Stationary;
    }
    for (std::int64_t id : endNextFrame_) {
        if (Touch* t = find(id)) {
            t->phase = TouchPhase::Ended;
        }
    }
    endNextFrame_.clear();
}

void TouchTracker::fingerDown(std::int64_t id, glm::vec2 position, Input& input) {
    if (Touch* t = find(id)) {
        // A repeated id (a lost up event): the old touch ends here.
        t->position = position;
        t->phase = TouchPhase::Ended;
        std::erase(endNextFrame_, id);
        if (primary_ == id) {
            primary_.reset();
            input.feedPointerButton(false, position);
        }
        return;
    }
    touches_.push_back({id, TouchPhase::Began, position});
    if (!primary_) {
        primary_ = id;
        input.feedPointerButton(true, position);
    }
}

void TouchTracker::fingerMove(std::int64_t id, glm::vec2 position, Input& input) {
    Touch* t = find(id);
    if (t == nullptr || t->phase == TouchPhase::Ended || t->phase == TouchPhase::Cancelled) {
        return;
    }
    if (std::find(endNextFrame_.begin(), endNextFrame_.end(), id) != endNextFrame_.end()) {
        return;
    }
    t->position = position;
    if (t->phase != TouchPhase::Began) {
        t->phase = TouchPhase::Moved;
    }
    if (primary_ == id) {
        input.feedPointerMove(position);
    }
}

void TouchTracker::fingerUp(std::int64_t id, glm::vec2 position, Input& input) {
    Touch* t = find(id);
    if (t == nullptr || t->phase == TouchPhase::Ended || t->phase == TouchPhase::Cancelled) {
        return;
    }
    t->position = position;
    if (t->phase == TouchPhase::Began) {
        if (std::find(endNextFrame_.begin(), endNextFrame_.end(), id) == endNextFrame_.end()) {
            endNextFrame_.push_back(id);
        }
    } else {
        t->phase = TouchPhase::Ended;
    }
    if (primary_ == id) {
        primary_.reset();
        input.feedPointerButton(false, position);
    }
}

void TouchTracker::cancelAll() {
    for (Touch& t : touches_) {
        t.phase = TouchPhase::Cancelled;
    }
    endNextFrame_.clear();
    primary_.reset();
}

} // namespace engine
