/*
 * Ties every Referable to a shared handle that points back at it and is cleared on destruction.
 * During a tree copy, a RemapScope is filled with add(), sorted by seal(), then searched by each
 * copied Referable for the handle made for it.
 */
#include "engine/Referable.hpp"

#include "engine/BlockPoolAllocator.hpp"

#include <algorithm>

namespace engine {

namespace detail {

constinit thread_local RemapScope* tActiveRemapScope = nullptr;

RemapScope::RemapScope() : previous_(tActiveRemapScope) {
    tActiveRemapScope = this;
}

// Restores the enclosing scope, so nested scopes must end in reverse order on the same thread.
RemapScope::~RemapScope() {
    tActiveRemapScope = previous_;
}

void RemapScope::add(const Handle* original, std::shared_ptr<Handle> copy) {
    if (count_ < kInline) {
        inline_[count_++] = {original, std::move(copy)};
        return;
    }
    // The 25th pair moves the 24 inline ones over first, because pairs() reads only more_ once
    // count_ exceeds kInline.
    if (count_ == kInline) {
        more_.reserve(2 * kInline);
        for (Pair& p : inline_) {
            more_.push_back(std::move(p));
        }
    }
    more_.emplace_back(original, std::move(copy));
    ++count_;
}

// find() is a binary search by handle address, so an add() after this would break it.
void RemapScope::seal() {
    Pair* first = pairs();
    std::sort(first, first + count_, [](const Pair& a, const Pair& b) { return a.first < b.first; });
}

std::shared_ptr<Handle> RemapScope::find(const std::shared_ptr<Handle>& original) const {
    const Pair* first = pairs();
    const Pair* last = first + count_;
    const Pair* at = std::lower_bound(first, last, original.get(),
                                      [](const Pair& p, const Handle* h) { return p.first < h; });
    return at != last && at->first == original.get() ? at->second : original;
}

std::shared_ptr<Handle> makeHandle(Referable* target) {
    return std::allocate_shared<Handle>(BlockPoolAllocator<Handle>(), Handle{target});
}

} // namespace detail

Referable::Referable() : handle_(detail::makeHandle(this)) {}

Referable::Referable(const Referable& other) {
    auto mapped = detail::RemapScope::remap(other.handle_);
    // Getting the same handle back means no scope is active or it has no entry; sharing it would
    // steal the original's Refs.
    if (mapped && mapped != other.handle_) {
        handle_ = std::move(mapped);
        handle_->target = this;
    } else {
        handle_ = detail::makeHandle(this);
    }
}

Referable::Referable(std::shared_ptr<detail::Handle> handle) : handle_(std::move(handle)) {
    if (!handle_) {
        handle_ = detail::makeHandle(nullptr);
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
    // A handle since taken over by another Referable keeps its new target.
    if (handle_ && handle_->target == this) {
        handle_->target = nullptr;
    }
}

} // namespace engine
