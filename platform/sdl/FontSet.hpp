#pragma once

#include "platform/sdl/MappedFile.hpp"
#include <cstdint>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

struct _TTF_Font;

namespace engine {

// The fonts the game's text is drawn with, where Debian installs them or else
// found through fontconfig: a Latin font with its bold face and a CJK
// fallback so Chinese shows. The font files
// are mapped once (see MappedFile); SDL_ttf fonts are opened per pixel size
// from those bytes and kept, the least recently used closed past a bound.
class FontSet {
public:
    enum class Face { Latin, Cjk };
    static constexpr std::size_t kMaxOpenFonts = 48;
    static constexpr int kMaxPixelSize = 512;

    struct File {
        std::string path;
        int index = 0; // face inside a collection
        std::shared_ptr<const MappedFile> data;
        bool syntheticBold = false; // no bold file: embolden the regular one
        [[nodiscard]] bool empty() const { return data == nullptr; }
    };
    // The font files, found and opened; slow enough (mapping them, and
    // fontconfig when it is needed) that the platform does it on a thread
    // while the window opens.
    struct Files {
        File latin;
        File latinBold;
        File cjk;
    };
#ifdef __EMSCRIPTEN__
    // The browser has no fontconfig: the page brings its fonts, cut down to
    // the characters the game's texts use (fonts/latin.ttf, latin-bold.ttf, cjk.ttf).
    [[nodiscard]] static Files bundled(const std::string& folder);
#else
    [[nodiscard]] static Files locate();

    FontSet() : FontSet(locate()) {}
#endif
    explicit FontSet(Files files);
    ~FontSet();
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;

    // False when not even a Latin font was found (text then draws nothing).
    [[nodiscard]] bool hasLatin() const {
        return !latin_.empty();
    }
    [[nodiscard]] bool hasCjk() const {
        return !cjk_.empty();
    }
    [[nodiscard]] std::string filePath(Face face, bool bold) const;

    // The font of a face at a pixel size (clamped to 1..kMaxPixelSize), or
    // nullptr when the face is missing.
    [[nodiscard]] _TTF_Font* font(Face face, int pixelSize, bool bold);

private:
    using Key = std::tuple<int, int, bool>;
    struct Open {
        _TTF_Font* font;
        std::list<Key>::iterator use;
    };

#ifndef __EMSCRIPTEN__
    static File find(const char* pattern, char32_t mustHave);
    // A font at a path of its own, opened; empty when it is not there.
    static File known(const char* path, int index, bool syntheticBold);
#endif
    const File& file(Face face, bool bold) const;

    File latin_;
    File latinBold_;
    File cjk_;
    std::map<Key, Open> open_;
    std::list<Key> lru_; // most recent first
    bool ttfStarted_ = false;
};

} // namespace engine
