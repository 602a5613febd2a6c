#pragma once

#include "engine/Component.hpp"
#include "engine/Event.hpp"
#include "engine/ResumableTask.hpp"

#include <memory>
#include <string>

namespace glintway {

// Saves the screen as a PNG in the persistent-data folder when C is pressed
// (at most one capture at a time, none within 0.2 s of the last). The
// picture is encoded and written off the frame, in order with the saves.
class CapScreen : public engine::Component {
public:
    bool isCapturing = false;
    float lastPressTime = 0.0f; // real time the last capture started

    static constexpr float kPressGuard = 0.2f;

    // Raised with the file's path once a screenshot is written.
    engine::Event<const std::string&> saved;

    void onFirstFrame() override;
    void onFrame() override;
    void onDestroy() override;

    // Waits for the frame to be rendered, then writes it out.
    [[nodiscard]] engine::ResumableTask CaptureScreen();

private:
    // What a write on the disk thread reports back to (on the main thread);
    // no component is touched from that thread.
    struct Owner {
        CapScreen* capture = nullptr;
    };
    engine::TaskHandle capture_;
    std::shared_ptr<Owner> owner_;
    bool writing_ = false;
};

} // namespace glintway
