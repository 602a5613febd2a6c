/*
 * Looks up a label's localised text, writes it into the label and then styles headings to suit the
 * language. The first frame and each later refresh take the same path through Fill and
 * styleHeading. Whether the label is a heading is decided on the first pass and kept for the later
 * ones.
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
    Fill(label != nullptr ? &label->text : nullptr, *this, locID, "Lang");
    if (label != nullptr) {
        styleHeading(*label);
    }
}

void Lang::styleHeading(engine::Text& text) {
    // The answer has to be kept: bold is cleared below for Chinese, so a second look would no
    // longer recognise the heading.
    if (heading_ == Heading::unknown) {
        // Decided once, from the style the text was made with.
        heading_ = text.bold && text.fontSize >= kHeadingSize ? Heading::yes : Heading::no;
        if (heading_ == Heading::yes && gameObject().getComponent<engine::Outline>() == nullptr) {
            auto& weight = gameObject().addComponent<engine::Outline>();
            // A heading of size 70 gets an edge of 70 * 0.02 = 1.4 in both directions.
            const float d = text.fontSize * 0.02f;
            weight.effectDistance = {d, d};
            weight_ = weight;
        }
    }
    if (heading_ != Heading::yes) {
        return;
    }
    const bool chinese = GTXTStorageLoc::GetLanguage() != GTXTStorageLoc::ELanguage::en;
    text.bold = !chinese;
    // Empty for a heading that already had an outline, which is left as it was.
    if (engine::Outline* weight = weight_.get()) {
        weight->effectColor = text.color;
        weight->setEnabled(chinese);
    }
}

} // namespace glintway
