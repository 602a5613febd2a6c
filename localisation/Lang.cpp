#include "localisation/Lang.hpp"

#include "engine/GameObject.hpp"
#include "engine/Log.hpp"
#include "engine/Text.hpp"
#include "localisation/GTXTStorageLoc.hpp"

namespace glintway {

void Lang::onFirstFrame() {
    auto* label = gameObject().getComponent<engine::Text>();
    if (label == nullptr) {
        engine::logError("Lang on \"" + gameObject().name() + "\" has no Text to fill (id = " + locID + ")");
        return;
    }
    if (GTXTStorageLoc::Instance == nullptr) {
        engine::logError("No loc strings loaded; \"" + gameObject().name() +
                         "\" keeps its text (id = " + locID + ")");
        return;
    }
    label->text = GTXTStorageLoc::Instance->Get(locID, {});
}

} // namespace glintway
