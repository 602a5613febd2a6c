#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

class Referable;

namespace detail {

// Shared between a live target and every Ref to it; the target clears it when
// it goes away, so a Ref reads as empty instead of dangling.
struct Handle {
    Referable* target = nullptr;
};

// A new handle (its count and itself in one block of the pool).
[[nodiscard]] std::shared_ptr<Handle> makeHandle(Referable* target);

struct RemapScope;
// The scope of the copy being made on this thread, if any (a plain pointer
// set at compile time, so every Ref copy tests it without a call).
extern constinit thread_local RemapScope* tActiveRemapScope;

// While a tree is being copied by World::instantiate, Refs and Referables that
// are copied look their original handles up here and take the copies' handles.
struct RemapScope {
    RemapScope();
    ~RemapScope();
    RemapScope(const RemapScope&) = delete;
    RemapScope& operator=(const RemapScope&) = delete;

    // The copy's handle for an original one. Every handle is added before
    // the copying starts, and seal() follows.
    void add(const Handle* original, std::shared_ptr<Handle> copy);
    void seal();
    [[nodiscard]] std::size_t size() const { return count_; }

    [[nodiscard]] static RemapScope* active() { return tActiveRemapScope; }
    [[nodiscard]] static std::shared_ptr<Handle> remap(const std::shared_ptr<Handle>& original) {
        if (tActiveRemapScope == nullptr || !original) {
            return original;
        }
        return tActiveRemapScope->find(original);
    }

private:
    using Pair = std::pair<const Handle*, std::shared_ptr<Handle>>;
    [[nodiscard]] std::shared_ptr<Handle> find(const std::shared_ptr<Handle>& original) const;
    [[nodiscard]] Pair* pairs() { return count_ <= kInline ? inline_.data() : more_.data(); }
    [[nodiscard]] const Pair* pairs() const { return count_ <= kInline ? inline_.data() : more_.data(); }

    // A tile's dozen handles without an allocation; a larger tree's in `more_`.
    static constexpr std::size_t kInline = 24;
    std::array<Pair, kInline> inline_;
    std::vector<Pair> more_;
    std::size_t count_ = 0;
    RemapScope* previous_;
};

} // namespace detail

// Base of everything a Ref can point at: game objects and components.
class Referable {
public:
    Referable();
    Referable(const Referable& other);
    Referable& operator=(const Referable&) = delete;
    virtual ~Referable();

    [[nodiscard]] const std::shared_ptr<detail::Handle>& handle() const { return handle_; }

protected:
    // With a handle made in advance (World::instantiate maps handles before
    // it builds the copies), so none is made only to be dropped.
    explicit Referable(std::shared_ptr<detail::Handle> handle);
    // Takes over a handle made in advance.
    void adoptHandle(std::shared_ptr<detail::Handle> handle);

private:
    std::shared_ptr<detail::Handle> handle_;
};

} // namespace engine
