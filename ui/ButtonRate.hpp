#pragma once

#include "engine/Component.hpp"

#include <string>

namespace glintway {

// A button carrying store settings. Clicking it does nothing yet; what it
// should open is undecided.
class ButtonRate : public engine::Component {
public:
    std::string itunesID;
    // Empty takes the package name from the settings when the button is created.
    std::string googlePlayID;
    std::string storeURL;

    void onCreate() override;
    void OnRatingClicked();
};

} // namespace glintway
