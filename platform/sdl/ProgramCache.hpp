#pragma once

#include "platform/sdl/GlApi.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// Linked shader programs kept on disk between runs, where the driver hands
// out program binaries (desktop GL 4.1 or ARB_get_program_binary, GLES 3.0;
// never WebGL): a later start links from the binary instead of compiling the
// sources. A binary is found by its sources and the driver's name and
// version; one that is damaged, or that the driver no longer takes, is
// compiled again and replaced.
class ProgramCache {
public:
    // `folder` empty: nothing is kept. `driver` names the GL driver and its
    // version (binaries of another driver never fit).
    ProgramCache(std::string folder, std::string driver);

    // $XDG_CACHE_HOME/glintway/programs, else ~/.cache/glintway/programs;
    // "" when neither is known.
    [[nodiscard]] static std::string userFolder();

    [[nodiscard]] bool enabled() const { return enabled_; }
    // A program linked from the binary kept for `sources`; 0 when none
    // fits. Needs the GL context current.
    [[nodiscard]] GLuint load(std::string_view sources);
    // Keeps the binary of a program linked from `sources` (linked with the
    // retrievable hint). Failures only cost the next start its time.
    void store(std::string_view sources, GLuint program);

    [[nodiscard]] int loads() const { return loads_; }
    [[nodiscard]] int stores() const { return stores_; }

    // Files kept at most; the least recently written go first.
    static constexpr int kMaxFiles = 24;
    static constexpr std::size_t kMaxBinaryBytes = 16u << 20;

private:
    [[nodiscard]] std::string fileFor(std::string_view sources) const;
    [[nodiscard]] std::uint64_t keyOf(std::string_view sources) const;
    void prune() const;

    std::string folder_;
    std::string driver_;
    bool enabled_ = false;
    int loads_ = 0;
    int stores_ = 0;
};

} // namespace engine
