#pragma once

#include "engine/Component.hpp"
#include "engine/PreferencesStore.hpp"
#include "engine/Ref.hpp"
#include "engine/Text.hpp"

#include <string>

namespace engine {
class World;
}

namespace glintway {

// A small notice that stays on screen, above every menu and the run, while
// the player's progress is not reaching the disk: another copy of the game
// holds the saves, the folder is read-only or the disk is full. It says so
// in the player's language ("Progress is not being saved: ..."); the log and
// standard error say it in detail, and the exit code at the end.
class SaveNotice : public engine::Component {
public:
    // Sorted above the menus' canvases and the house ads' banner and card.
    static constexpr int kSortOrder = 1002;

    // The strip shown while saves fail, and its text.
    engine::Ref<engine::GameObject> panel;
    engine::Ref<engine::Text> label;

    void onFirstFrame() override;
    void onFrame() override;

    // The text for a problem (empty for none), from the loaded text table.
    [[nodiscard]] static std::string message(engine::PreferencesStore::Problem problem);
    // The text-table id of a problem's reason.
    [[nodiscard]] static const char* reasonId(engine::PreferencesStore::Problem problem);

    // Makes the notice (a canvas of its own, hidden while saves work).
    static SaveNotice& add(engine::World& world);

private:
    void show(engine::PreferencesStore::Problem problem);

    engine::PreferencesStore::Problem shown_ = engine::PreferencesStore::Problem::None;
};

} // namespace glintway
