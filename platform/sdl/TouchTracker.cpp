/*
 * Turns finger events into a list of touches whose phases hold for a frame, and lets one finger at
 * a time act as the pointer. An up in the same frame as its down is put off through endNextFrame_,
 * and a down whose id is still taken waits in waiting_. beginFrame() settles both, so it has to
 * run before a frame's events: run after them, it would turn a new Began into Stationary.
 */
#include "platform/sdl/TouchTracker.hpp"

#include "engine/Input.hpp"

#include <algorithm>
#include <utility>

namespace engine {

// The pointer leads into the vector and is good only until touches_ next grows or shrinks.
Touch* TouchTracker::find(std::int64_t id) {
    auto it =
        std::find_if(touches_.begin(), touches_.end(), [id](const Touch& t) { return t.fingerId == id; });
    return it == touches_.end() ? nullptr : &*it;
}

void TouchTracker::beginFrame(Input& input) {
    std::erase_if(touches_, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Cancelled;
    });
    for (Touch& t : touches_) {
        t.phase = TouchPhase::Stationary;
    }
    // This follows the reset to Stationary, which would overwrite it. A tap within frame 1 is
    // Began in 1, Ended in 2 and gone in 3.
    for (std::int64_t id : endNextFrame_) {
        if (Touch* t = find(id)) {
            t->phase = TouchPhase::Ended;
        }
    }
    endNextFrame_.clear();
    // Waiting fingers whose id is free now begin; the others wait on.
    std::vector<Touch> waiting = std::exchange(waiting_, {});
    for (const Touch& w : waiting) {
        if (find(w.fingerId) != nullptr) {
            waiting_.push_back(w);
            continue;
        }
        begin(w.fingerId, w.position, input);
        if (w.phase == TouchPhase::Ended) {
            // The touch has only just begun and waiting_ no longer holds it, so this queues its
            // end for the next beginFrame().
            fingerUp(w.fingerId, w.position, input); // lifted while it waited
        }
    }
}

void TouchTracker::begin(std::int64_t id, glm::vec2 position, Input& input) {
    touches_.push_back({id, TouchPhase::Began, position});
    // Only a finger that begins while there is no primary becomes the pointer; one already down is
    // not promoted when the primary lifts.
    if (!primary_) {
        primary_ = id;
        input.feedPointerButton(true, position);
    }
}

void TouchTracker::fingerDown(std::int64_t id, glm::vec2 position, Input& input) {
    Touch* t = find(id);
    if (t == nullptr) {
        begin(id, position, input);
        return;
    }
    const bool ending = t->phase == TouchPhase::Ended || t->phase == TouchPhase::Cancelled ||
                        std::find(endNextFrame_.begin(), endNextFrame_.end(), id) != endNextFrame_.end();
    if (!ending) {
        // The old finger's up event was lost: it ends here.
        t->position = position;
        t->phase = TouchPhase::Ended;
        // The pointer is released now, because later events of this id go to the waiting finger.
        if (primary_ == id) {
            primary_.reset();
            input.feedPointerButton(false, position);
        }
    }
    // Either way a new finger is down: it begins once the id is free.
    std::erase_if(waiting_, [id](const Touch& w) { return w.fingerId == id; });
    // The older entry was removed, so at most one finger waits per id, and the newest press wins.
    waiting_.push_back({id, TouchPhase::Began, position});
}

// A waiting finger's latest event, kept until it begins.
Touch* TouchTracker::waitingFinger(std::int64_t id) {
    auto it =
        std::find_if(waiting_.begin(), waiting_.end(), [id](const Touch& w) { return w.fingerId == id; });
    return it == waiting_.end() ? nullptr : &*it;
}

void TouchTracker::fingerMove(std::int64_t id, glm::vec2 position, Input& input) {
    // A waiting finger comes first, since the touch listed under this id still belongs to the
    // finger before it.
    if (Touch* w = waitingFinger(id)) {
        w->position = position;
        return;
    }
    Touch* t = find(id);
    if (t == nullptr || t->phase == TouchPhase::Ended || t->phase == TouchPhase::Cancelled) {
        return;
    }
    if (std::find(endNextFrame_.begin(), endNextFrame_.end(), id) != endNextFrame_.end()) {
        return;
    }
    t->position = position;
    // A finger that moves in its first frame stays Began, with the new position, so its start is
    // not hidden.
    if (t->phase != TouchPhase::Began) {
        t->phase = TouchPhase::Moved;
    }
    if (primary_ == id) {
        input.feedPointerMove(position);
    }
}

void TouchTracker::fingerUp(std::int64_t id, glm::vec2 position, Input& input) {
    if (Touch* w = waitingFinger(id)) {
        w->position = position;
        w->phase = TouchPhase::Ended;
        return;
    }
    Touch* t = find(id);
    if (t == nullptr || t->phase == TouchPhase::Ended || t->phase == TouchPhase::Cancelled) {
        return;
    }
    t->position = position;
    // Ending at once would replace Began before the frame could see it. A repeated up is not
    // queued twice.
    if (t->phase == TouchPhase::Began) {
        if (std::find(endNextFrame_.begin(), endNextFrame_.end(), id) == endNextFrame_.end()) {
            endNextFrame_.push_back(id);
        }
    } else {
        t->phase = TouchPhase::Ended;
    }
    // The pointer is released right away, even when the touch itself ends a frame later.
    if (primary_ == id) {
        primary_.reset();
        input.feedPointerButton(false, position);
    }
}

// Cancelled touches stay listed until the next beginFrame() removes them, while queued ends and
// waiting fingers are dropped at once, so none of them surfaces later.
void TouchTracker::cancelAll() {
    for (Touch& t : touches_) {
        t.phase = TouchPhase::Cancelled;
    }
    endNextFrame_.clear();
    waiting_.clear();
    primary_.reset();
}

} // namespace engine
