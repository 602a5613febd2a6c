/*
 * Finds the Latin, bold Latin and CJK font files, maps them into memory and opens them through
 * SDL_ttf at the sizes asked for. The files come from bundled() in a browser build and from
 * locate() elsewhere, and the constructor takes them over. font() then picks a file by face and
 * weight and keeps a bounded cache of open fonts, where open_ finds an entry and lru_ holds the
 * order of use. The two must always hold the same keys.
 */
#include "platform/sdl/FontSet.hpp"

#include "engine/Log.hpp"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fmt/format.h>
#ifndef __EMSCRIPTEN__
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>

namespace engine {

namespace {} // namespace

#ifdef __EMSCRIPTEN__
FontSet::Files FontSet::bundled(const std::string& folder) {
    const auto load = [&folder](const char* name, bool syntheticBold) {
        File f;
        f.path = folder + "/" + name;
        f.data = MappedFile::open(f.path);
        f.syntheticBold = syntheticBold;
        // Without data the path is cleared too, so filePath() does not name a font that was not
        // loaded.
        if (f.empty()) {
            f.path.clear();
        }
        return f;
    };
    Files f;
    f.latin = load("latin.ttf", true);
    f.latinBold = load("latin-bold.ttf", false);
    f.cjk = load("cjk.ttf", true);
    return f;
}
#else
// fontconfig answers with its closest match even when the family asked for is not installed, so
// the result counts only if its character set holds mustHave. An empty File means nothing suitable
// was found.
FontSet::File FontSet::find(const char* pattern, char32_t mustHave) {
    File result;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
    if (pat == nullptr) {
        return result;
    }
    // Both substitutions have to come before FcFontMatch, which expects a pattern already
    // completed with the configuration's rules and the defaults.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    FcPatternDestroy(pat);
    if (match == nullptr) {
        return result;
    }
    FcChar8* file = nullptr;
    FcCharSet* chars = nullptr;
    int index = 0;
    // Index and weight keep these starting values when the match does not state them.
    int weight = FC_WEIGHT_REGULAR;
    const bool hasFile = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr;
    const bool covers = FcPatternGetCharSet(match, FC_CHARSET, 0, &chars) == FcResultMatch &&
                        chars != nullptr && FcCharSetHasChar(chars, static_cast<FcChar32>(mustHave));
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    if (hasFile && covers) {
        // The string belongs to the match, so it is copied here, before FcPatternDestroy frees it.
        result.path = reinterpret_cast<const char*>(file);
        result.index = index;
        result.syntheticBold = weight < FC_WEIGHT_DEMIBOLD;
    }
    FcPatternDestroy(match);
    if (!result.path.empty()) {
        result.data = MappedFile::open(result.path);
        if (result.empty()) {
            result.path.clear();
        }
    }
    return result;
}

FontSet::File FontSet::known(const char* path, int index, bool syntheticBold) {
    File f;
    f.data = MappedFile::open(path);
    if (!f.empty()) {
        f.path = path;
        f.index = index;
        f.syntheticBold = syntheticBold;
    }
    return f;
}

FontSet::Files FontSet::locate() {
    // Where Debian's font packages (scripts/setup) put the fonts asked for
    // below: fontconfig, whose start costs a start of the game tens of
    // milliseconds of CPU and megabytes, only when one of them is not there.
    Files f;
    f.latin = known("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, true);
    f.latinBold = known("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 0, false);
    f.cjk = known("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 0, true);
    // All three or none: if a single file is missing, the ones already mapped are dropped and
    // every face is searched for again.
    if (!f.latin.empty() && !f.latinBold.empty() && !f.cjk.empty()) {
        return f;
    }
    f = Files{};
    f.latin = find("DejaVu Sans:style=Book", U'A');
    if (f.latin.empty()) {
        f.latin = find("sans-serif", U'A');
    }
    // This face also stands in for bold when there is no bold file, so it is marked for synthetic
    // bold whatever weight was found.
    f.latin.syntheticBold = true;
    f.latinBold = find("DejaVu Sans:bold", U'A');
    // The same file for both weights means there is no separate bold face. Emptying the entry
    // makes file() fall back to the regular one, which font() then thickens.
    if (f.latinBold.empty() || f.latinBold.path == f.latin.path) {
        f.latinBold = File{};
    }
    f.cjk = find("WenQuanYi Micro Hei", U'\u4E2D');
    // U+4E2D is a common Chinese character; asking for it rejects a substitute font without
    // Chinese glyphs.
    if (f.cjk.empty()) {
        f.cjk = find("sans-serif:lang=zh-cn", U'\u4E2D');
    }
    f.cjk.syntheticBold = true;
    // The files are mapped: fontconfig is done with. Its
    // configuration, parsed on first use, is released rather than left to
    // the end of the process (where it would show as a leak).
    FcFini();
    return f;
}
#endif

FontSet::FontSet(Files files)
    : latin_(std::move(files.latin)), latinBold_(std::move(files.latinBold)), cjk_(std::move(files.cjk)) {
    if (TTF_Init() != 0) {
        logError(fmt::format("Text: SDL_ttf did not start: {}", TTF_GetError()));
        // With every file empty, font() returns nullptr before it reaches SDL_ttf, which is not
        // running.
        latin_ = latinBold_ = cjk_ = File{};
        return;
    }
    ttfStarted_ = true;
    if (latin_.empty()) {
        logError("Text: no Latin font found through fontconfig; texts will not show");
    }
    if (cjk_.empty()) {
        log("Text: no CJK font found through fontconfig (install fonts-wqy-microhei); Chinese will not show");
    }
}

FontSet::~FontSet() {
    for (auto& [key, open] : open_) {
        // The fonts have to be closed before TTF_Quit shuts down the library they belong to.
        TTF_CloseFont(open.font);
    }
    if (ttfStarted_) {
        TTF_Quit();
    }
}

const FontSet::File& FontSet::file(Face face, bool bold) const {
    if (face == Face::Cjk) {
        return cjk_;
    }
    return bold && !latinBold_.empty() ? latinBold_ : latin_;
}

std::string FontSet::filePath(Face face, bool bold) const {
    return file(face, bold).path;
}

TTF_Font* FontSet::font(Face face, int pixelSize, bool bold) {
    const File& f = file(face, bold);
    if (f.empty()) {
        return nullptr;
    }
    // Clamped before the key is built, so all sizes above the limit share one cache entry.
    pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
    const Key key{static_cast<int>(face), pixelSize, bold};
    if (auto it = open_.find(key); it != open_.end()) {
        // splice moves the list node without invalidating iterators, so the one stored in the
        // entry stays good.
        lru_.splice(lru_.begin(), lru_, it->second.use);
        return it->second.font;
    }
    // SDL reads straight from the mapping and copies nothing, so the file's data has to outlive
    // each font opened from it. The 1 passed below hands the stream to SDL_ttf, which closes it.
    SDL_RWops* rw = SDL_RWFromConstMem(f.data->data(), static_cast<int>(f.data->size()));
    TTF_Font* font = rw != nullptr ? TTF_OpenFontIndexRW(rw, 1, pixelSize, f.index) : nullptr;
    if (font == nullptr) {
        logError(fmt::format("Text: cannot open {} at {} px: {}", f.path, pixelSize, TTF_GetError()));
        return nullptr;
    }
    if (bold && f.syntheticBold) {
        TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    }
    TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    // Room is made only once the new font has opened, so a failure evicts nothing. The font used
    // longest ago is closed, and pointers to it handed out earlier are then invalid.
    if (open_.size() >= kMaxOpenFonts) {
        const Key oldest = lru_.back();
        lru_.pop_back();
        TTF_CloseFont(open_.at(oldest).font);
        open_.erase(oldest);
    }
    lru_.push_front(key);
    // The entry keeps the iterator to its own list node, so the key has to be pushed to the front
    // first.
    open_.emplace(key, Open{font, lru_.begin()});
    return font;
}

} // namespace engine
