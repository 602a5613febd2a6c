#pragma once

#include "engine/Component.hpp"
#include "engine/Event.hpp"
#include "engine/PreferencesStore.hpp"
#include "engine/Ref.hpp"
#include "engine/Text.hpp"

#include <optional>
#include <string>

namespace glintway {

// The language the game speaks, chosen on the settings panel and kept in
// the preferences ("Language": empty for the system's, else "en", "zh" or
// "zh_tw"). A choice takes effect at once: the table of the language is
// loaded and every label says its text again.
class LanguageSetting : public engine::Component {
public:
    static constexpr const char* kPreferenceKey = "Language";

    // The settings button's label.
    engine::Ref<engine::Text> label;
    // Raised after the texts changed, for labels the game writes itself.
    engine::Event<> changed;

    void onFirstFrame() override;

    // System, English, simplified Chinese, traditional Chinese, and round.
    void Cycle();
    // The kept choice; empty: the system's.
    [[nodiscard]] std::string choice() const;
    // The kept choice of a store, for start-up (none: the system's).
    [[nodiscard]] static std::optional<std::string> kept(const engine::PreferencesStore& prefs);

    // Loads the table of `language` ("en", "zh", "zh_tw"; empty: the
    // system's) and says every label's text again.
    void apply(const std::string& language);

private:
    void showLabel();
};

} // namespace glintway
