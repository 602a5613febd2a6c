/*
 * Shows one short message at a time and fades it out. The other entry points build a text and end
 * in show(), which fills the label and starts the clock in shownAt_; onFrame() reads that clock to
 * fade the group and finally hide it.
 */
#include "app/Toasts.hpp"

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
    // Restarting the clock gives a replacing toast its full time, even when the previous one was
    // already fading.
    shownAt_ = world().realtimeSinceStartup();
    if (engine::CanvasGroup* g = group.get()) {
        g->alpha = 1.0f;
        g->gameObject().setActive(true);
    }
}

void Toasts::showText(const std::string& id, const std::string& argument) {
    const GTXTStorageLoc* loc = GTXTStorageLoc::Instance;
    // Without a table the id and argument are joined by a space, as in "toast_screenshot a.png".
    show(loc != nullptr ? loc->Get(id, {argument}) : id + (argument.empty() ? "" : " " + argument));
}

void Toasts::ScreenshotSaved(const std::string& path) {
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

std::string Toasts::showing() const {
    const engine::CanvasGroup* g = group.get();
    const engine::Text* t = label.get();
    // The label keeps its last text after hiding, so the group's active flag decides whether
    // anything is showing.
    return g != nullptr && t != nullptr && g->gameObject().activeSelf() ? t->text : std::string();
}

void Toasts::onFrame() {
    engine::CanvasGroup* g = group.get();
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
    // Alpha stays at 1 until kFade seconds remain: at age 1.25 it is 0.25 / 0.25 = 1, at 1.375 it
    // is 0.5.
    g->alpha = std::clamp((kSeconds - age) / kFade, 0.0f, 1.0f);
}

} // namespace glintway
