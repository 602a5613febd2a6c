/*
 * Keeps the player's language choice in the preferences and puts it into effect while the game
 * runs. Cycle() reads the current choice, stores the one after it and hands that to apply(), which
 * sets the application's language, reloads the text table and only then refreshes the labels. Both
 * choice() and the button's own label rest on kept(), so a stored value outside the list counts as
 * the system's language.
 */
#include "app/LanguageSetting.hpp"

#include "app/GameStart.hpp"
#include "app/Texts.hpp"
#include "engine/GameObject.hpp"
#include "engine/World.hpp"
#include "localisation/GTXTManager.hpp"
#include "localisation/Lang.hpp"

#include <array>
#include <exception>
#include <functional>

namespace glintway {

namespace {

// In the order the button goes round; empty is the system's.
constexpr std::array<const char*, 4> kChoices = {"", "en", "zh", "zh_tw"};

void refreshLabels(engine::GameObject& object) {
    for (Lang* lang : object.getComponents<Lang>()) {
        lang->refresh();
    }
    for (std::size_t i = 0; i < object.childCount(); ++i) {
        refreshLabels(object.child(i));
    }
}

} // namespace

std::optional<std::string> LanguageSetting::kept(const engine::PreferencesStore& prefs) {
    const std::string v = prefs.getString(kPreferenceKey, "");
    for (const char* c : kChoices) {
        // The list holds the empty string too, so it is ruled out here: missing, empty and unknown
        // values all end in nullopt.
        if (v == c && !v.empty()) {
            return v;
        }
    }
    return std::nullopt;
}

std::string LanguageSetting::choice() const {
    return kept(const_cast<LanguageSetting*>(this)->world().preferences()).value_or("");
}

void LanguageSetting::onFirstFrame() {
    showLabel();
}

void LanguageSetting::showLabel() {
    engine::Text* t = label.get();
    if (t == nullptr) {
        return;
    }
    const std::string c = choice();
    // Each language by its own name, so a player lost in another finds theirs.
    const std::string name = c.empty()   ? Texts::get("language_system")
                             : c == "en" ? std::string("English")
                             : c == "zh" ? std::string("\u7B80\u4F53\u4E2D\u6587")
                                         : std::string("\u7E41\u9AD4\u4E2D\u6587");
    t->text = Texts::format("language_setting", {name});
}

void LanguageSetting::Cycle() {
    const std::string c = choice();
    // Going round wraps by the remainder: "zh_tw" at index 3 gives (3 + 1) % 4 = 0, the system's,
    // and empty at index 0 gives "en".
    std::size_t next = 0;
    for (std::size_t i = 0; i < kChoices.size(); ++i) {
        if (c == kChoices[i]) {
            next = (i + 1) % kChoices.size();
        }
    }
    const std::string chosen = kChoices[next];
    world().preferences().setString(kPreferenceKey, chosen);
    apply(chosen);
}

void LanguageSetting::apply(const std::string& language) {
    world().application().overrideSystemLanguage(language.empty() ? std::nullopt
                                                                  : GameStart::language(language));
    try {
        GTXTManager::GetInstance().Reload();
    } catch (const std::exception& e) {
        world().log().logError(std::string("Language: the texts cannot be loaded: ") + e.what());
        // The labels are left as they are and `changed` is not raised, but a choice stored by
        // Cycle() stays stored.
        return;
    }
    for (std::size_t i = 0; i < world().rootCount(); ++i) {
        refreshLabels(world().root(i));
    }
    showLabel();
    changed.raise();
}

} // namespace glintway
