#pragma once

#include <glm/vec2.hpp>

#include <optional>
#include <string_view>

namespace engine {

class PreferencesStore;

// How much anti-aliasing the frame gets: a number of multisamples, chosen by
// what the machine can do unless the player set one. A software renderer
// gets none: it shades every sample, so 4x costs it about half of a frame,
// and any post-process filter is a full-screen texture pass that costs it as
// much as drawing the scene. A GPU gets 4x up to about 1080x1920 and 2x up
// to about 1440x2560, where it is cheap; beyond that none.
class AntiAliasing {
public:
    // Chosen by renderer and size.
    static constexpr int kAuto = -1;
    // The remembered choice: 0, 2 or 4 samples; absent means kAuto.
    static constexpr const char* kPreferenceKey = "AntiAliasing";

    // Whether a GL_RENDERER string names a rasteriser that runs on the CPU.
    [[nodiscard]] static bool softwareRenderer(std::string_view renderer);
    // The samples for a view: `setting` 0, 2 or 4 as asked (at most what the
    // driver offers), kAuto by renderer and view size.
    [[nodiscard]] static int samplesFor(int setting, std::string_view renderer, glm::ivec2 view,
                                        int maxSamples);
    // The setting in effect: `flag` (0, 2, 4 or kAuto, from --msaa) is
    // remembered in the preferences and wins; without it the remembered
    // one; without that kAuto. A stored value that is none of these is kAuto.
    [[nodiscard]] static int setting(PreferencesStore& preferences, std::optional<int> flag);
};

} // namespace engine
