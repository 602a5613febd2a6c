#pragma once

#include "engine/Component.hpp"
#include "engine/Ref.hpp"
#include "ui/Menu2D.hpp"

namespace glintway {

// The score screen's send dialog, around the menu controller's upload
// window: the send button asks, "yes" sends (the controller marks the best
// score as sent) and says so, "no" and "OK" close the window again.
class UploadFlow : public engine::Component {
public:
    engine::Ref<Menu2D> menu;

    // The send-score button.
    void Ask();
    void Confirm();
    void Close();
    [[nodiscard]] bool open() const;
};

} // namespace glintway
