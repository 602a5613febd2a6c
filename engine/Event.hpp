#pragma once

#include "engine/Log.hpp"
#include "engine/Ref.hpp"

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace engine {

class Component;

// An event with subscribers. Each subscriber is a Ref to its component plus a
// member-function pointer: a destroyed subscriber is skipped and dropped,
// never called. Copies made by World::instantiate follow the copied subscribers.
template <class... Args>
class Event {
public:
    template <class C, class D>
    requires std::is_base_of_v<C, D> && std::is_base_of_v<Component, C>
    void subscribe(D& receiver, void (C::*method)(Args...)) {
        subscribers_.push_back(
            {Ref<Component>(static_cast<Component*>(&receiver)), [method](Component& c, Args... args) {
                 (static_cast<C&>(c).*method)(args...);
             }});
    }

    // Binds a fixed argument (a key's symbol, a screen to show); the event's own
    // arguments are not passed on.
    template <class C, class D, class P, class B>
    requires std::is_base_of_v<C, D> && std::is_base_of_v<Component, C> && std::is_convertible_v<B, P>
    void subscribe(D& receiver, void (C::*method)(P), B bound) {
        subscribers_.push_back({Ref<Component>(static_cast<Component*>(&receiver)),
                                [method, arg = std::decay_t<P>(std::move(bound))](Component& c, Args...) {
                                    (static_cast<C&>(c).*method)(arg);
                                }});
    }

    // Removes every subscription of `receiver`.
    void unsubscribe(const Component& receiver) {
        for (auto& s : subscribers_) {
            if (s.target.get() == &receiver) {
                s.target.reset();
            }
        }
        if (raising_ == 0) {
            compact();
        }
    }

    // A subscriber that throws is logged and the others still hear the event.
    void raise(Args... args) {
        struct Raising {
            Event& event;
            explicit Raising(Event& e) : event(e) { ++event.raising_; }
            ~Raising() {
                if (--event.raising_ == 0) {
                    event.compact();
                }
            }
        } raising(*this);
        // Subscribers added while raising wait for the next raise; clear() may
        // shorten the list under us.
        const std::size_t count = subscribers_.size();
        for (std::size_t i = 0; i < count && i < subscribers_.size(); ++i) {
            Component* target = subscribers_[i].target.get();
            if (target == nullptr) {
                continue;
            }
            auto call = subscribers_[i].call; // the list may grow while we call
            try {
                call(*target, args...);
            } catch (const std::exception& e) {
                logError(std::string("event subscriber: ") + e.what());
            } catch (...) {
                logError("event subscriber: unknown exception");
            }
        }
    }

    [[nodiscard]] std::size_t subscriberCount() const {
        std::size_t n = 0;
        for (const auto& s : subscribers_) {
            n += s.target ? 1 : 0;
        }
        return n;
    }

    void clear() { subscribers_.clear(); }

private:
    struct Subscriber {
        Ref<Component> target;
        std::function<void(Component&, Args...)> call;
    };

    void compact() {
        std::erase_if(subscribers_, [](const Subscriber& s) { return !s.target; });
    }

    std::vector<Subscriber> subscribers_;
    int raising_ = 0;
};

} // namespace engine
