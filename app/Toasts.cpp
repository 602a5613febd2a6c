/*
 * Shows one short message at a time and fades it out by real time. Every message ends in show(),
 * which sets the label, notes the time and activates the group; onFrame() then works out the fade
 * from that time and hides the group at the end. The other methods turn events, such as a saved
 * screenshot, an opened link or a leaderboard notice, into a text for show(). listenTo() connects
 * the leaderboard client's callbacks to two of them.
 */
#include "app/Toasts.hpp"

#include "app/Texts.hpp"
#include "app/UploadFlow.hpp"

#include "engine/GameObject.hpp"
#include "engine/World.hpp"
#include "localisation/GTXTStorageLoc.hpp"

#include <algorithm>
#include <filesystem>

namespace glintway {

void Toasts::show(const std::string& text) {
    if (engine::Text* t = label.get()) {
        t->text = text;
    }
    // Restarts the clock, so a message that replaces another gets its full time.
    shownAt_ = world().realtimeSinceStartup();
    if (engine::CanvasGroup* g = group.get()) {
        // The previous toast may have been half faded, so full opacity is restored here rather
        // than on the next frame.
        g->alpha = 1.0f;
        g->gameObject().setActive(true);
    }
}

void Toasts::showText(const std::string& id, const std::string& argument) {
    const GTXTStorageLoc* loc = GTXTStorageLoc::Instance;
    // Without a table the id stands in for the text, with the argument after a space:
    // "toast_screenshot shot.png". An empty argument adds no trailing space.
    show(loc != nullptr ? loc->Get(id, {argument}) : id + (argument.empty() ? "" : " " + argument));
}

void Toasts::ScreenshotSaved(const std::string& path) {
    // Only the last part of the path is shown: "/tmp/shots/a.png" becomes "a.png".
    showText("toast_screenshot", std::filesystem::path(path).filename().string());
}

void Toasts::UrlOpened(const std::string& url, engine::UrlOutcome outcome) {
    (void)url;
    switch (outcome) {
    case engine::UrlOutcome::opened:
        showText("toast_link_opened");
        break;
    case engine::UrlOutcome::refused:
        showText("toast_link_refused");
        break;
    case engine::UrlOutcome::failed:
        showText("toast_link_failed");
        break;
    }
}

void Toasts::LeaderboardNotice(const LeaderboardClient::Notice& notice) {
    using Kind = LeaderboardClient::Notice::Kind;
    switch (notice.kind) {
    case Kind::fileSetAside:
        showText("toast_leaderboard_file_set_aside", std::filesystem::path(notice.file).filename().string());
        break;
    case Kind::runsWaiting:
        showText("toast_leaderboard_runs_waiting", std::to_string(notice.count));
        break;
    case Kind::newPlayer:
        showText("toast_leaderboard_new_player");
        break;
    case Kind::notSaved:
        showText("toast_leaderboard_not_saved");
        break;
    }
}

void Toasts::LaterOutcome(const LeaderboardClient::Submission& s) {
    using Outcome = LeaderboardClient::Submission::Outcome;
    // An accepted run names its place and the number it is out of, passed as "3" and "120" for
    // third of 120. Refused and held runs take their wording from UploadFlow, and any other
    // outcome shows nothing.
    if (s.outcome == Outcome::accepted) {
        show(Texts::format("toast_run_sent", {std::to_string(s.rank), std::to_string(s.of)}));
    } else if (s.outcome == Outcome::refused || s.outcome == Outcome::held) {
        show(UploadFlow::outcomeText(s));
    }
}

void Toasts::listenTo(LeaderboardClient& client) {
    // The client may outlive this component (a scene load): through a Ref a
    // destroyed toast is never called.
    client.onNotice = [self = engine::Ref<Toasts>(this)](const LeaderboardClient::Notice& n) {
        // The Ref is resolved at each call, not when the handler is set, so a notice that arrives
        // after the toast is destroyed is dropped.
        if (Toasts* t = self.get()) {
            t->LeaderboardNotice(n);
        }
    };
    client.onLaterOutcome = [self = engine::Ref<Toasts>(this)](const LeaderboardClient::Submission& s) {
        if (Toasts* t = self.get()) {
            t->LaterOutcome(s);
        }
    };
}

std::string Toasts::showing() const {
    const engine::CanvasGroup* g = group.get();
    const engine::Text* t = label.get();
    // Looks at the group's own active flag, the one show() sets and onFrame() clears. A toast
    // still counts as showing while it fades.
    return g != nullptr && t != nullptr && g->gameObject().activeSelf() ? t->text : std::string();
}

void Toasts::onFrame() {
    engine::CanvasGroup* g = group.get();
    // A negative shownAt_ means no toast is running, so there is nothing to fade or hide.
    if (g == nullptr || shownAt_ < 0.0f) {
        return;
    }
    // Real time: a toast comes and goes also while a run is paused.
    const float age = world().realtimeSinceStartup() - shownAt_;
    if (age >= kSeconds) {
        shownAt_ = -1.0f;
        g->gameObject().setActive(false);
        return;
    }
    // At an age of 1.0 the quotient is 2 and is clamped to full opacity. The fade starts at 1.25,
    // and at 1.375 the alpha is 0.5.
    g->alpha = std::clamp((kSeconds - age) / kFade, 0.0f, 1.0f);
}

} // namespace glintway
