#pragma once

#include <memory>
#include <unordered_map>

namespace engine {

class Referable;

namespace detail {

// Shared between a live target and every Ref to it; the target clears it when
// it goes away, so a Ref reads as empty instead of dangling.
struct Handle {
    Referable* target = nullptr;
};

// While a tree is being copied by World::instantiate, Refs and Referables that
// are copied look their original handles up here and take the copies' handles.
struct RemapScope {
    std::unordered_map<const Handle*, std::shared_ptr<Handle>> handles;

    RemapScope();
    ~RemapScope();
    RemapScope(const RemapScope&) = delete;
    RemapScope& operator=(const RemapScope&) = delete;

    [[nodiscard]] static RemapScope* active();
    [[nodiscard]] static std::shared_ptr<Handle> remap(const std::shared_ptr<Handle>& original);

private:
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
