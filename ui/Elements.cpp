#include "ui/Elements.hpp"

namespace glintway {

void Elements::Show(bool state) {
    if (state == isShowed) {
        return;
    }
    if (!state) {
        oldState.assign(element.size(), false);
        for (std::size_t i = 0; i < element.size(); ++i) {
            if (engine::GameObject* o = element[i].get()) {
                oldState[i] = o->activeSelf();
                o->setActive(false);
            }
        }
    } else {
        // Objects added to the set while it was hidden have no record: left alone.
        for (std::size_t i = 0; i < element.size() && i < oldState.size(); ++i) {
            if (engine::GameObject* o = element[i].get()) {
                o->setActive(oldState[i]);
            }
        }
    }
    isShowed = state;
}

} // namespace glintway
