#include "engine/Referable.hpp"

namespace engine {

namespace detail {

namespace {
thread_local RemapScope* gActiveScope = nullptr;
}

RemapScope::RemapScope() : previous_(gActiveScope) {
    gActiveScope = this;
}

RemapScope::~RemapScope() {
    gActiveScope = previous_;
}

RemapScope* RemapScope::active() {
    return gActiveScope;
}

std::shared_ptr<Handle> RemapScope::remap(const std::shared_ptr<Handle>& original) {
    if (gActiveScope == nullptr || !original) {
        return original;
    }
    auto it = gActiveScope->handles.find(original.get());
    return it == gActiveScope->handles.end() ? original : it->second;
}

} // namespace detail

Referable::Referable() : handle_(std::make_shared<detail::Handle>(detail::Handle{this})) {}

Referable::Referable(const Referable& other) {
    auto mapped = detail::RemapScope::remap(other.handle_);
    if (mapped && mapped != other.handle_) {
        handle_ = std::move(mapped);
        handle_->target = this;
    } else {
        handle_ = std::make_shared<detail::Handle>(detail::Handle{this});
    }
}

Referable::Referable(std::shared_ptr<detail::Handle> handle) : handle_(std::move(handle)) {
    if (!handle_) {
        handle_ = std::make_shared<detail::Handle>();
    }
    handle_->target = this;
}

void Referable::adoptHandle(std::shared_ptr<detail::Handle> handle) {
    if (handle_ && handle_->target == this) {
        handle_->target = nullptr;
    }
    handle_ = std::move(handle);
    handle_->target = this;
}

Referable::~Referable() {
    if (handle_ && handle_->target == this) {
        handle_->target = nullptr;
    }
}

} // namespace engine
