#pragma once

#include "app/UiBuilder.hpp"
#include "app/UploadFlow.hpp"
#include "engine/Button.hpp"
#include "engine/GameObject.hpp"
#include "engine/Ref.hpp"
#include "ui/UploadWindow.hpp"

namespace glintway {

// The send dialog: the question with its answers, then the outcome (OK once
// a run is accepted; the other once it is queued or refused). Its first child
// is the panel that scales in; the panel holds the message, the group shown
// once a run is accepted, the group shown when it is not (yet) and the
// question's answers (UploadFlow drives them).
class UploadScreen {
public:
    engine::Ref<UploadWindow> window;
    engine::Ref<engine::Button> yesButton;
    engine::Ref<engine::Button> noButton;
    engine::Ref<engine::Button> okButton;
    engine::Ref<engine::Button> closeButton;

    // In the menu canvas `overlay`.
    [[nodiscard]] static UploadScreen build(UiBuilder& ui, engine::GameObject& overlay);
    void connect(UploadFlow& upload) const;
};

} // namespace glintway
