/*
 * Falls back to the settings at creation for an empty Facebook page name.
 */
#include "ui/ButtonFacebook.hpp"

#include "services/GameSettings.hpp"

namespace glintway {

void ButtonFacebook::onCreate() {
    if (facebookprofile.empty()) {
        facebookprofile = GameSettings::current().facebookProfile;
    }
}

void ButtonFacebook::OnFacebookClicked() {}

} // namespace glintway
