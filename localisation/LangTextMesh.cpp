/*
 * Hands the mesh's text, or nullptr without a mesh, to Lang::Fill.
 */
#include "localisation/LangTextMesh.hpp"

#include "localisation/Lang.hpp"

namespace glintway {

void LangTextMesh::onFirstFrame() {
    engine::TextMesh* mesh = textMesh.get();
    Lang::Fill(mesh != nullptr ? &mesh->text : nullptr, *this, locID, "LangTextMesh");
}

} // namespace glintway
