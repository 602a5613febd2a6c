#include "app/SaveNotice.hpp"

#include "app/SceneStyle.hpp"
#include "app/UiBuilder.hpp"
#include "engine/GameObject.hpp"
#include "engine/Image.hpp"
#include "engine/RectTransform.hpp"
#include "engine/World.hpp"
#include "localisation/GTXTStorageLoc.hpp"

namespace glintway {

using Problem = engine::PreferencesStore::Problem;

const char* SaveNotice::reasonId(Problem problem) {
    switch (problem) {
    case Problem::AnotherCopy:
        return "save_reason_other_copy";
    case Problem::ReadOnly:
        return "save_reason_read_only";
    case Problem::Unavailable:
        return "save_reason_unavailable";
    case Problem::WriteFailing:
        return "save_reason_write";
    case Problem::NotAlone:
        return "save_reason_not_alone";
    case Problem::DiskFull:
        return "save_reason_disk_full";
    case Problem::None:
        break;
    }
    return "";
}

std::string SaveNotice::message(Problem problem) {
    if (problem == Problem::None) {
        return {};
    }
    const GTXTStorageLoc* loc = GTXTStorageLoc::Instance;
    if (loc == nullptr) {
        // No table (it could not be read): the ids at least name the fault.
        return std::string("save_not_saved: ") + reasonId(problem);
    }
    try {
        return loc->Get("save_not_saved", {loc->Get(reasonId(problem), {})});
    } catch (const std::exception&) {
        // A table text with a broken placeholder: the plain reason still tells.
        return loc->Get(reasonId(problem), {});
    }
}

SaveNotice& SaveNotice::add(engine::World& world) {
    UiBuilder ui(world, false);
    engine::GameObject& canvas = ui.canvas("SaveNoticeCanvas", kSortOrder);
    // A bar across the top of the screen, over the ad banner (clear of the
    // menu's labels and buttons, below a phone's notch), two lines at most;
    // it takes no pointer, so nothing below it is blocked.
    engine::GameObject& strip =
        ui.element("SaveNotice", canvas, {0.5f, 1.0f}, {0.0f, SceneStyle::kBannerHeight});
    auto* rect = strip.getComponent<engine::RectTransform>();
    rect->anchorMin = {0.0f, 1.0f};
    rect->anchorMax = {1.0f, 1.0f};
    rect->pivot = {0.5f, 1.0f};
    rect->keepInSafeArea = true;
    engine::Image& card = ui.shade(strip, engine::Color::fromBytes(150, 36, 44, 235));
    card.raycastTarget = false;
    engine::Text& text = ui.label("Text", strip, {0.5f, 0.5f}, {1040.0f, SceneStyle::kTwoLines}, "",
                                  SceneStyle::kLeastTextSize, SceneStyle::kText);
    text.raycastTarget = false;
    auto& notice = canvas.addComponent<SaveNotice>();
    notice.panel = strip;
    notice.label = text;
    strip.setActive(false);
    return notice;
}

void SaveNotice::onFirstFrame() {
    show(world().preferences().problem());
}

void SaveNotice::onFrame() {
    const Problem now = world().preferences().problem();
    if (now != shown_) {
        show(now);
    }
}

void SaveNotice::show(Problem problem) {
    shown_ = problem;
    if (engine::GameObject* strip = panel.get()) {
        strip->setActive(problem != Problem::None);
    }
    if (engine::Text* t = label.get()) {
        t->text = message(problem);
    }
}

} // namespace glintway
