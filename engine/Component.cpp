#include "engine/Component.hpp"

#include "engine/GameObject.hpp"
#include "engine/TaskScheduler.hpp"
#include "engine/World.hpp"

namespace engine {

Component::Component() : messages_(&MessageTable::of<Component>()) {}

Component::Component(const Component& other)
    : Referable(other), messages_(other.messages_), cloner_(other.cloner_), enabled_(other.enabled_) {}

Component::~Component() { stopAllTasks(); }

Transform& Component::transform() const { return owner_->transform(); }

World& Component::world() const { return owner_ != nullptr ? owner_->world() : World::current(); }

bool Component::isActiveAndEnabled() const {
    return enabled_ && !removalPending_ && owner_ != nullptr && owner_->activeInHierarchy() && !owner_->isPrefab();
}

TaskHandle Component::startTask(ResumableTask task) {
    std::erase_if(tasks_, [](const auto& r) { return r->finished; });
    if (owner_ == nullptr || owner_->isPrefab() || !owner_->activeInHierarchy() || removalPending_) {
        // Like the engine it mirrors: an inactive component cannot start a task.
        return {};
    }
    auto record = world().tasks().start(*this, std::move(task));
    tasks_.push_back(record);
    return TaskHandle(record);
}

void Component::stopAllTasks() {
    for (auto& r : tasks_) {
        if (r->scheduler != nullptr) {
            r->scheduler->stop(*r);
        }
    }
    std::erase_if(tasks_, [](const auto& r) { return r->finished; });
}

std::size_t Component::runningTaskCount() const {
    std::size_t n = 0;
    for (const auto& r : tasks_) {
        n += (!r->finished && !r->stopRequested) ? 1 : 0;
    }
    return n;
}

} // namespace engine
