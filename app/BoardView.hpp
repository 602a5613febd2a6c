#pragma once

#include "app/ScoresModel.hpp"
#include "engine/Button.hpp"
#include "engine/Component.hpp"
#include "engine/GameObject.hpp"
#include "engine/Image.hpp"
#include "engine/Ref.hpp"
#include "engine/Text.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace glintway {

// Draws the Scores screen's model: the chosen tab lit, a status line (the
// board's size, the day and its tries), the board's rows a page at a time
// (each row a button that watches its run), the player's own row below them,
// and a line in the middle whenever there is no row to show, so the panel is
// never empty: loading, a failure with "Try again", an empty board.
//
// A page has as many rows as the board (this object's rectangle) has room
// for below the first row's place, whatever the screen's shape, keeping a
// slot for the player's own row after them. The own row and the next-page
// button are placed by the page: level with its slots, from the first row's
// place and the step to the second's.
class BoardView : public engine::Component {
public:
    struct RowView {
        engine::Ref<engine::GameObject> root;
        engine::Ref<engine::Image> back;
        engine::Ref<engine::Text> rank;
        engine::Ref<engine::Text> name;
        engine::Ref<engine::Text> score;
        engine::Ref<engine::Text> watchLabel;
        engine::Ref<engine::Button> watch;
    };

    engine::Ref<ScoresModel> model;
    engine::Ref<DailyRun> daily;
    std::array<engine::Ref<engine::Button>, 3> tabs;
    engine::Ref<engine::Text> status;
    engine::Ref<engine::Button> previous;
    engine::Ref<engine::Button> next;
    engine::Ref<engine::Button> retry;
    engine::Ref<engine::Text> middle;
    std::vector<RowView> rows;
    RowView own;

    void onFrame() override;

    // --- The screen's buttons -------------------------------------------
    void PreviousPage();
    void NextPage();
    // The row shown in slot `slot` of the page.
    void WatchRow(std::int32_t slot);

    [[nodiscard]] std::int32_t page() const { return page_; }
    // Back on this page once the board's rows are in (coming back from a watch).
    void restorePage(std::int32_t page) { wantedPage_ = page; }
    // As many as there is room for (known from the first frame shown on).
    [[nodiscard]] std::int32_t rowsPerPage() const;
    [[nodiscard]] std::int32_t pages() const;

private:
    void show(RowView& view, const ScoresModel::Row* row, bool alternate);
    // The rows the board has room for on this screen, one slot kept for the own row.
    [[nodiscard]] std::int32_t rowsThatFit() const;
    // `object` placed like the first row, `slots` rows further down.
    void placeAtSlot(engine::GameObject* object, std::int32_t slots) const;

    std::int32_t perPage_ = 1;
    std::int32_t page_ = 0;
    std::int32_t wantedPage_ = -1;
    std::uint64_t seenRevision_ = 0;
};

} // namespace glintway
