#pragma once

#include "engine/Value.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {

class Component;

// The methods of one component class that may be called by name. A class
// declares them once, in `static void declareMessages(engine::MessageTable&)`,
// under names it declares once as constants beside the handlers, so a sender
// (a tween's callback) and the table cannot drift apart:
//     static constexpr const char* kOnMoveComplete = "OnMoveComplete";
//     table.handle(kOnMoveComplete, &WallManager::OnMoveComplete);
// Handlers are member-function pointers bound to the receiver at call time, so
// copies made by World::instantiate call their own methods. A name is taken
// once per class: a second handle() of it throws std::invalid_argument.
class MessageTable {
public:
    enum class Result { NotHandled, Called, Mismatch };

    // A handler without a parameter ignores the argument.
    template <class C>
    void handle(std::string name, void (C::*method)()) {
        static_assert(std::is_base_of_v<Component, C>, "handlers belong to components");
        refuseTaken(name);
        entries_.push_back({std::move(name), "", [method](Component& target, const Value&) {
                                (static_cast<C&>(target).*method)();
                                return true;
                            }});
    }

    // A handler with one parameter is called only when the argument holds that
    // kind (or for an engine::Value parameter, whatever it holds).
    template <class C, class P>
    void handle(std::string name, void (C::*method)(P)) {
        static_assert(std::is_base_of_v<Component, C>, "handlers belong to components");
        refuseTaken(name);
        using Arg = std::remove_cvref_t<P>;
        entries_.push_back(
            {std::move(name), valueKindName<Arg>(), [method](Component& target, const Value& v) {
                 if constexpr (std::is_same_v<Arg, Value>) {
                     (static_cast<C&>(target).*method)(v);
                     return true;
                 } else {
                     const Arg* arg = v.getIf<Arg>();
                     if (arg == nullptr) {
                         return false;
                     }
                     (static_cast<C&>(target).*method)(*arg);
                     return true;
                 }
             }});
    }

    // Calls the handler registered under `name` on `target`, if any.
    Result invoke(Component& target, std::string_view name, const Value& arg, const char** expected) const;

    [[nodiscard]] bool has(std::string_view name) const;
    [[nodiscard]] bool empty() const { return entries_.empty(); }

    // The table of class T, built once from T::declareMessages when it has one.
    template <class T>
    [[nodiscard]] static const MessageTable& of() {
        static const MessageTable table = [] {
            MessageTable t;
            if constexpr (requires(MessageTable & m) { T::declareMessages(m); }) {
                T::declareMessages(t);
            }
            return t;
        }();
        return table;
    }

private:
    // Two handlers under one name: only the first would ever be called.
    void refuseTaken(std::string_view name) const;

    struct Entry {
        std::string name;
        const char* expects;
        std::function<bool(Component&, const Value&)> call;
    };
    std::vector<Entry> entries_;
};

} // namespace engine
