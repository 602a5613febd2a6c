/*
 * Looks up a localised string in the GTXTStorageLoc table and writes it into a label's text. Lang
 * and LangTextMesh both go through Fill, which turns a missing target or table into a log line
 * instead of a crash.
 */
#include "localisation/Lang.hpp"

#include "engine/GameObject.hpp"
#include "engine/Log.hpp"
#include "engine/Text.hpp"
#include "localisation/GTXTStorageLoc.hpp"

namespace glintway {

void Lang::Fill(std::string* target, const engine::Component& holder, const std::string& id,
                const char* kind) {
    const std::string& name = holder.gameObject().name();
    if (target == nullptr) {
        engine::logError(std::string(kind) + " on \"" + name + "\" has nothing to fill (id = " + id + ")");
        return;
    }
    if (GTXTStorageLoc::Instance == nullptr) {
        engine::logError("No loc strings loaded; \"" + name + "\" keeps its text (id = " + id + ")");
        return;
    }
    *target = GTXTStorageLoc::Instance->Get(id, {});
}

void Lang::onFirstFrame() {
    auto* label = gameObject().getComponent<engine::Text>();
    // An object without a Text gives nullptr, which Fill logs.
    Fill(label != nullptr ? &label->text : nullptr, *this, locID, "Lang");
}

} // namespace glintway
