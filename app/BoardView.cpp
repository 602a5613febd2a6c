#include "app/BoardView.hpp"

#include "app/SceneStyle.hpp"
#include "app/Texts.hpp"

#include "engine/RectTransform.hpp"
#include "engine/UiLayout.hpp"
#include "engine/World.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

namespace glintway {

namespace {

constexpr engine::Color kRowBack{1.0f, 1.0f, 1.0f, 0.05f};
constexpr engine::Color kRowBackAlternate{1.0f, 1.0f, 1.0f, 0.10f};
constexpr engine::Color kOwnBack = SceneStyle::kAccent.withAlpha(0.28f);
constexpr engine::Color kFailText = engine::Color::fromBytes(255, 140, 90);

// Takes null as nothing to do, and calls setActive only on a real change, since the view asks for
// this every frame.
void setShown(engine::GameObject* o, bool shown) {
    if (o != nullptr && o->activeSelf() != shown) {
        o->setActive(shown);
    }
}

// A placed button sits in a slot of its own: shown and hidden with it.
engine::GameObject* slotOf(engine::Button* b) {
    if (b == nullptr) {
        return nullptr;
    }
    engine::GameObject* parent = b->gameObject().parent();
    return parent != nullptr && parent->name() == b->gameObject().name() + "Slot" ? parent : &b->gameObject();
}

} // namespace

std::int32_t BoardView::rowsPerPage() const {
    return std::clamp<std::int32_t>(perPage_, 1,
                                    std::max<std::int32_t>(1, static_cast<std::int32_t>(rows.size())));
}

std::int32_t BoardView::rowsThatFit() const {
    if (rows.size() < 2 || !rows[0].root || !rows[1].root) {
        return 1;
    }
    // In pixels, as laid out now: the rows' step, and the room from the
    // first row's top to the board's bottom (less the gap between rows).
    const glm::ivec2 screen = world().screenSize();
    const engine::UiRect board = engine::UiLayout::screenRect(gameObject(), screen);
    const engine::UiRect first = engine::UiLayout::screenRect(*rows[0].root, screen);
    const engine::UiRect second = engine::UiLayout::screenRect(*rows[1].root, screen);
    const float step = first.min.y - second.min.y;
    const float gap = step - first.size().y;
    if (step <= 0.0f) {
        return 1;
    }
    const float room = first.max.y - board.min.y - gap;
    // Whole slots, with a hair for rounding; the last is the own row's.
    const auto slots = static_cast<std::int32_t>(std::floor((room + gap) / step + 0.01f));
    return std::clamp<std::int32_t>(slots - 1, 1, static_cast<std::int32_t>(rows.size()));
}

void BoardView::placeAtSlot(engine::GameObject* object, std::int32_t slots) const {
    const auto* first =
        rows.size() >= 2 && rows[0].root ? rows[0].root->getComponent<engine::RectTransform>() : nullptr;
    const auto* second =
        first != nullptr && rows[1].root ? rows[1].root->getComponent<engine::RectTransform>() : nullptr;
    auto* rect = object != nullptr ? object->getComponent<engine::RectTransform>() : nullptr;
    if (first == nullptr || second == nullptr || rect == nullptr) {
        return;
    }
    const glm::vec2 step = second->anchoredPosition - first->anchoredPosition;
    const glm::vec2 at = first->anchoredPosition + step * static_cast<float>(slots);
    // Only its height and position follow the rows (a button keeps its width and column).
    rect->anchorMin.y = first->anchorMin.y;
    rect->anchorMax.y = first->anchorMax.y;
    rect->pivot.y = first->pivot.y;
    rect->anchoredPosition.y = at.y;
}

std::int32_t BoardView::pages() const {
    const ScoresModel* m = model.get();
    const auto count = m != nullptr ? static_cast<std::int32_t>(m->rows().size()) : 0;
    // At least 1, to keep the division below from dividing by zero when there are no row views.
    const std::int32_t perPage = std::max<std::int32_t>(1, rowsPerPage());
    // Rounds up: 9 rows at 4 a page give (9 + 3) / 4 = 3 pages. An empty list still counts as one
    // page, so pages() - 1 is a valid page number.
    return std::max<std::int32_t>(1, (count + perPage - 1) / perPage);
}

void BoardView::PreviousPage() {
    page_ = std::max<std::int32_t>(0, page_ - 1);
}

void BoardView::NextPage() {
    page_ = std::min<std::int32_t>(pages() - 1, page_ + 1);
}

void BoardView::WatchRow(std::int32_t slot) {
    if (ScoresModel* m = model.get(); m != nullptr && slot >= 0 && slot < rowsPerPage()) {
        // The model counts rows over the whole list: slot 1 on page 2 at 4 a page is row 9.
        m->WatchRow(page_ * rowsPerPage() + slot);
    }
}

// Fills one row view, or hides it when row is null; the old texts then stay in the hidden widgets.
// Each widget is optional and skipped when its reference is empty.
void BoardView::show(RowView& view, const ScoresModel::Row* row, bool alternate) {
    setShown(view.root.get(), row != nullptr);
    if (row == nullptr) {
        return;
    }
    if (engine::Image* b = view.back.get()) {
        // The player's own row keeps its highlight whatever its place in the striping.
        b->color = row->own ? kOwnBack : alternate ? kRowBackAlternate : kRowBack;
    }
    if (engine::Text* t = view.rank.get()) {
        t->text = row->unranked ? std::string("-") : std::to_string(row->rank);
    }
    if (engine::Text* t = view.name.get()) {
        t->text = row->unranked ? Texts::format("row_unranked", {row->name}) : row->name;
    }
    if (engine::Text* t = view.score.get()) {
        t->text = std::to_string(row->score);
    }
    // Either a run id or a file is enough to watch a run; with neither, the button is disabled and
    // its label hidden.
    const bool watchable = !row->runId.empty() || !row->file.empty();
    if (engine::Button* w = view.watch.get()) {
        w->interactable = watchable;
    }
    setShown(view.watchLabel ? &view.watchLabel->gameObject() : nullptr, watchable);
}

void BoardView::onFrame() {
    const ScoresModel* m = model.get();
    if (m == nullptr) {
        return;
    }
    using Status = ScoresModel::Status;
    const Status st = m->status();
    // A board that came anew starts at its first page.
    if (m->revision() != seenRevision_) {
        seenRevision_ = m->revision();
        page_ = 0;
    }
    // Back from a watch: the page it was watched from, once the rows are in.
    if (wantedPage_ >= 0 && st != ScoresModel::Status::loading) {
        page_ = wantedPage_;
        wantedPage_ = -1;
    }
    // The page keeps its first row when the room changes (a window resized).
    if (const std::int32_t fit = rowsThatFit(); fit != perPage_) {
        page_ = page_ * perPage_ / fit;
        perPage_ = fit;
    }
    page_ = std::min(page_, pages() - 1);
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (engine::Button* b = tabs[i].get()) {
            if (auto* image = b->gameObject().getComponent<engine::Image>()) {
                const bool chosen = static_cast<std::size_t>(m->tab()) == i;
                const engine::Color tint = chosen ? SceneStyle::kPlayShape : SceneStyle::kNeutral;
                image->color = {tint.r, tint.g, tint.b, image->color.a};
            }
        }
    }
    const auto& list = m->rows();
    const std::int32_t perPage = rowsPerPage();
    std::int32_t shown = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto at = static_cast<std::size_t>(page_ * perPage) + i;
        const bool onPage = static_cast<std::int32_t>(i) < perPage && at < list.size();
        show(rows[i], onPage ? &list[at] : nullptr, at % 2 == 1);
        shown += onPage ? 1 : 0;
    }
    // The player's own row is always in view: below the page when it is on
    // another page of the rows, or beyond them.
    const ScoresModel::Row* ownRow = m->ownRow() ? &*m->ownRow() : nullptr;
    for (std::size_t at = 0; ownRow == nullptr && at < list.size(); ++at) {
        const bool onPage = static_cast<std::int32_t>(at) / std::max(1, perPage) == page_;
        if (list[at].own && !onPage && st != Status::local) {
            ownRow = &list[at];
        }
    }
    show(own, ownRow, false);
    // Right after the page's rows; the next page's button level with the page's last slot.
    placeAtSlot(own.root.get(), shown);
    placeAtSlot(slotOf(next.get()), perPage);
    if (engine::Button* b = previous.get()) {
        b->interactable = page_ > 0;
    }
    if (engine::Button* b = next.get()) {
        b->interactable = page_ + 1 < pages();
    }

    std::string line;
    const bool isDaily = m->tab() == ScoresModel::Tab::daily;
    const std::string tries = std::to_string(daily ? daily->triesToday() : 0);
    switch (st) {
    case Status::loading:
        break;
    case Status::failed:
        // The player's own runs stand in for the board.
        if (!list.empty()) {
            line = Texts::get("board_offline");
        }
        break;
    case Status::local:
        line =
            isDaily ? Texts::format("board_daily_local", {m->dailyDate(), tries}) : Texts::get("board_local");
        break;
    case Status::ready:
        line = isDaily ? Texts::format("board_daily", {m->dailyDate(), std::to_string(m->of()), tries})
                       : Texts::format("board_players", {std::to_string(m->of())});
        break;
    }
    if (isDaily && daily && !line.empty()) {
        // On a line of its own: the streak and the time to the next day's track.
        const std::int32_t days = daily->streak();
        line += "\n";
        if (days > 0) {
            line += Texts::count("daily_streak", days) + "  \xC2\xB7  ";
        }
        line += Texts::format("daily_next",
                              {DailyRun::clock(DailyRun::secondsToNextDay(
                                  std::chrono::system_clock::to_time_t(std::chrono::system_clock::now())))});
    }
    if (m->watching() == ScoresModel::Watching::loading) {
        line = Texts::get("watch_loading");
    } else if (m->watching() == ScoresModel::Watching::failed) {
        line = Texts::get("watch_failed");
    }
    if (engine::Text* t = status.get()) {
        t->text = line;
        t->color = m->watching() == ScoresModel::Watching::failed ? kFailText : SceneStyle::kSoftText;
    }
    // "Try again" in the middle of an empty board (opening the screen or a
    // tab asks again too).
    setShown(slotOf(retry.get()), st == Status::failed && list.empty());
    // Never an empty panel: a line says why no row is there.
    std::string empty;
    if (st == Status::loading) {
        empty = Texts::get("board_loading");
    } else if (st == Status::failed && list.empty()) {
        empty = Texts::get("board_failed");
    } else if (list.empty() && !m->ownRow()) {
        empty = st == Status::ready ? Texts::get("board_empty") : Texts::get("board_no_runs");
    }
    if (engine::Text* t = middle.get()) {
        setShown(&t->gameObject(), !empty.empty());
        t->text = empty;
        t->color = st == Status::failed ? kFailText : SceneStyle::kSoftText;
    }
}

} // namespace glintway
