#pragma once

#include "engine/Application.hpp"
#include "engine/CanvasGroup.hpp"
#include "engine/Component.hpp"
#include "engine/Ref.hpp"
#include "engine/Text.hpp"
#include "services/LeaderboardClient.hpp"

#include <string>

namespace glintway {

// A short message over everything for what a player just did (sound off, a
// screenshot saved, a link opened or not): it shows for about 1.5 s of real
// time and fades; a new one replaces the one showing.
class Toasts : public engine::Component {
public:
    static constexpr float kSeconds = 1.5f;
    static constexpr float kFade = 0.25f;

    // The pill that shows (faded by its group) and its label.
    engine::Ref<engine::CanvasGroup> group;
    engine::Ref<engine::Text> label;

    void onFrame() override;

    // Shows `text` (already in the player's language) from now on.
    void show(const std::string& text);
    // The localised text of `id` with its arguments, as a toast.
    void showText(const std::string& id, const std::string& argument = "");

    // A screenshot written to `path`: its file name.
    void ScreenshotSaved(const std::string& path);
    // What became of an address the game asked to open.
    void UrlOpened(const std::string& url, engine::UrlOutcome outcome);
    // The leaderboard's notices (a file set aside, runs of an earlier session
    // waiting, a new player) and the later outcome of runs that waited.
    void LeaderboardNotice(const LeaderboardClient::Notice& notice);
    void LaterOutcome(const LeaderboardClient::Submission& s);
    // Hears `client`'s notices and later outcomes from now on.
    void listenTo(LeaderboardClient& client);

    // The text on screen now; empty when none shows.
    [[nodiscard]] std::string showing() const;

private:
    float shownAt_ = -1.0f;
};

} // namespace glintway
