#pragma once

#include "engine/Component.hpp"

#include <string>

namespace glintway {

// A button carrying the maker's Facebook page name. Clicking it does nothing
// yet; what it should open is undecided.
class ButtonFacebook : public engine::Component {
public:
    // Empty takes the page name from the settings when the button is created.
    std::string facebookprofile;

    void onCreate() override;
    void OnFacebookClicked();
};

} // namespace glintway
