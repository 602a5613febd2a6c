#pragma once

// The texts of a laid-out screen as the renderer draws them: at the size its
// best fit chooses with the game's own fonts, placed by their alignment. What
// a player reads, measured without a window.

#include "engine/UiDrawList.hpp"
#include "engine/UiLayout.hpp"
#include "platform/sdl/FontSet.hpp"
#include "platform/sdl/TextRasterizer.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace glintway::apptest {

class ShownTexts {
public:
    struct Text {
        std::string text;
        std::string name; // the object's, for failures
        int pixelSize = 0;
        engine::UiRect box;   // the element's rectangle
        engine::UiRect drawn; // where the glyphs' block lands
        std::size_t order = 0;
        [[nodiscard]] bool overflows() const {
            constexpr float kSlack = 1.0f; // whole-pixel rounding
            return drawn.size().x > box.size().x + kSlack || drawn.size().y > box.size().y + kSlack;
        }
    };

    // Texts fainter than this are not read (a screen fading out).
    static constexpr float kVisibleAlpha = 0.05f;
    // Images at least this opaque hide what lies below them.
    static constexpr float kOpaqueAlpha = 0.9f;

    // Every visible text of the list, measured.
    [[nodiscard]] static std::vector<Text> of(const engine::UiDrawList& list) {
        std::vector<Text> out;
        for (std::size_t i = 0; i < list.items.size(); ++i) {
            const engine::UiDrawItem& item = list.items[i];
            if (item.kind != engine::UiDrawItem::Kind::Text || item.text == nullptr || item.text->empty() ||
                item.color.a < kVisibleAlpha || isBlank(*item.text)) {
                continue;
            }
            out.push_back(measure(item, i));
        }
        return out;
    }

    // Whether the overlap of `a` and `b` is hidden from the player: an opaque
    // image drawn after the lower one covers all of it.
    [[nodiscard]] static bool overlapHidden(const engine::UiDrawList& list, const Text& a, const Text& b) {
        const Text& lower = a.order < b.order ? a : b;
        const engine::UiRect both{glm::max(a.drawn.min, b.drawn.min), glm::min(a.drawn.max, b.drawn.max)};
        for (std::size_t k = lower.order + 1; k < list.items.size(); ++k) {
            const engine::UiDrawItem& item = list.items[k];
            if (item.kind == engine::UiDrawItem::Kind::Image && item.color.a >= kOpaqueAlpha &&
                item.min.x <= both.min.x + 0.5f && item.min.y <= both.min.y + 0.5f &&
                item.max.x >= both.max.x - 0.5f && item.max.y >= both.max.y - 0.5f) {
                return true;
            }
        }
        return false;
    }

    [[nodiscard]] static bool overlap(const engine::UiRect& a, const engine::UiRect& b, float by = 0.5f) {
        const float w = std::min(a.max.x, b.max.x) - std::max(a.min.x, b.min.x);
        const float h = std::min(a.max.y, b.max.y) - std::max(a.min.y, b.min.y);
        return w > by && h > by;
    }

private:
    static bool isBlank(const std::string& s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\n'; });
    }

    static engine::TextRasterizer& rasterizer() {
        static engine::FontSet fonts;
        static engine::TextRasterizer text(fonts);
        return text;
    }

    static int rounded(float v) { return static_cast<int>(std::lround(v)); }

    // As the user-interface renderer sizes and places a text.
    static Text measure(const engine::UiDrawItem& item, std::size_t order) {
        Text s;
        s.text = *item.text;
        s.order = order;
        if (item.source != nullptr) {
            s.name = item.source->gameObject().name();
        }
        s.box = {item.min, item.max};
        const glm::vec2 box = item.max - item.min;
        const int wrap = item.wrap && box.x >= 1.0f ? rounded(box.x) : 0;
        s.pixelSize = std::max(1, rounded(item.fontSize));
        if (item.bestFit) {
            const int least = std::clamp(rounded(item.minFontSize), 1, s.pixelSize);
            s.pixelSize = rasterizer().bestFitSize(s.text, s.pixelSize, least, item.bold, wrap,
                                                   {rounded(box.x), rounded(box.y)});
        }
        const engine::TextLayout::Block block = rasterizer().layout(s.text, s.pixelSize, item.bold, wrap);
        const glm::vec2 size(static_cast<float>(block.width), static_cast<float>(block.height));
        glm::vec2 min;
        switch (item.alignment) {
        case engine::TextAnchor::UpperLeft:
        case engine::TextAnchor::MiddleLeft:
        case engine::TextAnchor::LowerLeft:
            min.x = item.min.x;
            break;
        case engine::TextAnchor::UpperRight:
        case engine::TextAnchor::MiddleRight:
        case engine::TextAnchor::LowerRight:
            min.x = item.max.x - size.x;
            break;
        default:
            min.x = (item.min.x + item.max.x - size.x) * 0.5f;
            break;
        }
        switch (item.alignment) {
        case engine::TextAnchor::UpperLeft:
        case engine::TextAnchor::UpperCenter:
        case engine::TextAnchor::UpperRight:
            min.y = item.max.y - size.y;
            break;
        case engine::TextAnchor::LowerLeft:
        case engine::TextAnchor::LowerCenter:
        case engine::TextAnchor::LowerRight:
            min.y = item.min.y;
            break;
        default:
            min.y = (item.min.y + item.max.y - size.y) * 0.5f;
            break;
        }
        s.drawn = {min, min + size};
        return s;
    }
};

} // namespace glintway::apptest
