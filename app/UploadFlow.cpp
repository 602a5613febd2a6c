#include "app/UploadFlow.hpp"

#include "app/Texts.hpp"
#include "engine/GameObject.hpp"

namespace glintway {

void UploadFlow::Ask() {
    if (Menu2D* m = menu.get()) {
        m->UploadConfirmShow();
        m->UploadConfirmMessage(Texts::get("send_confirm"), 0);
    }
}

void UploadFlow::Confirm() {
    if (Menu2D* m = menu.get()) {
        m->SendScore();
        m->UploadConfirmMessage(Texts::get("score_sent"), 1);
    }
}

void UploadFlow::Close() {
    Menu2D* m = menu.get();
    UploadWindow* window = m != nullptr ? m->uploadWindow.get() : nullptr;
    if (window == nullptr || !window->gameObject().activeSelf() || window->gameObject().childCount() == 0) {
        return;
    }
    // The controller only scales the panel in; out is the same task backwards.
    m->startTask(m->ScaleUIPanel(&window->gameObject().child(0), false, Menu2D::kUploadPanelSeconds));
}

bool UploadFlow::open() const {
    const Menu2D* m = menu.get();
    const UploadWindow* window = m != nullptr ? m->uploadWindow.get() : nullptr;
    return window != nullptr && window->gameObject().activeInHierarchy();
}

} // namespace glintway
