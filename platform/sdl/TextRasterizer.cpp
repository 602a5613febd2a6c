/*
 * Measures texts and draws them into bitmaps of one coverage byte per pixel. Each layout binds the
 * font set to one size and weight through FontMetrics and leaves line breaking to TextLayout.
 * bestFitSize() only repeats that layout at different sizes, while render() also draws each run
 * with SDL_ttf and merges its alpha into the bitmap. Both use the same layout, so a size found to
 * fit yields a bitmap that stays within the box.
 */
#include "platform/sdl/TextRasterizer.hpp"

#include "platform/sdl/FontMetrics.hpp"
#include "platform/sdl/FontSet.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>

namespace engine {

namespace {

// Copies a run's coverage into the bitmap at (x, y), keeping the larger value
// where runs touch.
void blitCoverage(const SDL_Surface* s, AlphaBitmap& out, int x0, int y0) {
    const SDL_PixelFormat* fmt = s->format;
    const auto* base = static_cast<const std::uint8_t*>(s->pixels);
    for (int y = 0; y < s->h; ++y) {
        const int ty = y0 + y;
        // Glyphs may reach past the measured area; what falls outside is cut off, as it would
        // otherwise land in another row or beyond the buffer.
        if (ty < 0 || ty >= out.height) {
            continue;
        }
        // The pitch counts bytes and may include padding, so the row is found in bytes before it
        // is read as 32-bit pixels.
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(base + static_cast<std::ptrdiff_t>(y) * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            const int tx = x0 + x;
            if (tx < 0 || tx >= out.width) {
                continue;
            }
            const auto a = static_cast<std::uint8_t>((row[x] & fmt->Amask) >> fmt->Ashift);
            auto& d = out.pixels[static_cast<std::size_t>(ty) * static_cast<std::size_t>(out.width) +
                                 static_cast<std::size_t>(tx)];
            d = std::max(d, a);
        }
    }
}

} // namespace

TextLayout::Block TextRasterizer::layout(std::string_view text, int pixelSize, bool bold, int wrapWidth) {
    const FontMetrics metrics(fonts_, pixelSize, bold);
    return TextLayout::layout(text, metrics, wrapWidth);
}

int TextRasterizer::bestFitSize(std::string_view text, int maxSize, int minSize, bool bold, int wrapWidth,
                                glm::ivec2 box) {
    // A minimum above the maximum is lowered to it: 20 against 12 becomes 12, which leaves the
    // search nothing to try and 12 as the result.
    minSize = std::max(1, std::min(minSize, maxSize));
    auto fits = [&](int size) {
        const TextLayout::Block b = layout(text, size, bold, wrapWidth);
        return b.width <= box.x && b.height <= box.y;
    };
    if (fits(maxSize)) {
        return maxSize;
    }
    // Fit is nearly monotonic in the size (wrapping can make a larger size
    // fit again here and there): search, then step up while the next fits.
    int lo = minSize;
    // maxSize has just failed. From 10 to 20 with 14 the largest fit, the search tries 14 (fits),
    // 17 and 15 (both fail) and keeps 14.
    int hi = maxSize - 1;
    int best = minSize;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (fits(mid)) {
            best = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    while (best + 1 < maxSize && fits(best + 1)) {
        ++best;
    }
    return best;
}

AlphaBitmap TextRasterizer::render(std::string_view text, int pixelSize, bool bold, int wrapWidth,
                                   Align align, int* lineCount) {
    const FontMetrics metrics(fonts_, pixelSize, bold);
    const TextLayout::Block block = TextLayout::layout(text, metrics, wrapWidth);
    // Set before the early return, so a text without pixels still reports its lines.
    if (lineCount != nullptr) {
        *lineCount = static_cast<int>(block.lines.size());
    }
    AlphaBitmap out;
    // A text of spaces alone has a height but no width after trimming, and ends here.
    if (block.width <= 0 || block.height <= 0) {
        return out;
    }
    out.width = block.width;
    out.height = block.height;
    out.pixels.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
    const SDL_Color white{255, 255, 255, 255};
    for (const auto& line : block.lines) {
        // In a block 100 wide, a line of 60 starts at 20 when centred and at 40 when
        // right-aligned.
        int lineX = 0;
        if (align == Align::Centre) {
            lineX = (block.width - line.width) / 2;
        } else if (align == Align::Right) {
            lineX = block.width - line.width;
        }
        for (const auto& run : line.runs) {
            TTF_Font* font = metrics.ttf(run.font);
            if (font == nullptr || run.text.empty()) {
                continue;
            }
            // Opaque white leaves the glyph's coverage in the alpha channel, the only one
            // blitCoverage() reads.
            SDL_Surface* s = TTF_RenderUTF8_Blended(font, run.text.c_str(), white);
            if (s == nullptr) {
                continue;
            }
            if (s->format->BytesPerPixel == 4 && SDL_LockSurface(s) == 0) {
                // The surface's top lies one font ascent above the baseline: line top 20, baseline
                // 15 and ascent 12 put it at y 23.
                blitCoverage(s, out, lineX + run.x, line.top + line.baseline - TTF_FontAscent(font));
                SDL_UnlockSurface(s);
            }
            SDL_FreeSurface(s);
        }
    }
    return out;
}

} // namespace engine
