#include "localisation/LangTextMesh.hpp"

#include "engine/GameObject.hpp"
#include "engine/Log.hpp"
#include "localisation/GTXTStorageLoc.hpp"

namespace glintway {

void LangTextMesh::onFirstFrame() {
    engine::TextMesh* mesh = textMesh.get();
    if (mesh == nullptr) {
        engine::logError("LangTextMesh on \"" + gameObject().name() +
                         "\" has no TextMesh to fill (id = " + locID + ")");
        return;
    }
    if (GTXTStorageLoc::Instance == nullptr) {
        engine::logError("No loc strings loaded; \"" + gameObject().name() +
                         "\" keeps its text (id = " + locID + ")");
        return;
    }
    mesh->text = GTXTStorageLoc::Instance->Get(locID, {});
}

} // namespace glintway
