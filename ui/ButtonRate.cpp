/*
 * Falls back to the settings at creation for an empty Google Play id.
 */
#include "ui/ButtonRate.hpp"

#include "services/GameSettings.hpp"

namespace glintway {

void ButtonRate::onCreate() {
    if (googlePlayID.empty()) {
        googlePlayID = GameSettings::current().googlePlayId;
    }
}

void ButtonRate::OnRatingClicked() {}

} // namespace glintway
