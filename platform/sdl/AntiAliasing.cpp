/*
 * Settles how many multisamples a frame gets. setting() merges the command-line flag with the
 * stored preference, and samplesFor() turns the outcome into 0, 2 or 4 for the given renderer,
 * view and driver limit.
 */
#include "platform/sdl/AntiAliasing.hpp"

#include "engine/PreferencesStore.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>

namespace engine {

namespace {

bool valid(int samples) {
    return samples == 0 || samples == 2 || samples == 4;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // The parameter is an unsigned char because std::tolower is undefined for negative values,
    // which a plain char may hold.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

} // namespace

bool AntiAliasing::softwareRenderer(std::string_view renderer) {
    // Mesa's llvmpipe, softpipe and swrast, Google's SwiftShader (also behind
    // ANGLE in a browser), Microsoft's WARP.
    static constexpr std::array<std::string_view, 6> kSoftware{
        "llvmpipe", "softpipe", "swrast", "swiftshader", "software rasterizer", "basic render driver"};
    const std::string name = lower(renderer);
    return std::any_of(kSoftware.begin(), kSoftware.end(),
                       [&name](std::string_view s) { return name.find(s) != std::string::npos; });
}

int AntiAliasing::samplesFor(int setting, std::string_view renderer, glm::ivec2 view, int maxSamples) {
    int samples = setting;
    // Any value but 0, 2 and 4 is chosen automatically, kAuto (-1) among them. The limits compare
    // areas, so orientation does not matter: 1080x1920 is 2,073,600 pixels, under the first limit
    // of 2,134,000.
    if (!valid(samples)) {
        const std::int64_t pixels = static_cast<std::int64_t>(view.x) * view.y;
        // A software renderer goes without, whatever the size.
        if (softwareRenderer(renderer)) { // NOLINT(bugprone-branch-clone)
            samples = 0;
        } else if (pixels <= 1100 * 1940) {
            samples = 4;
        } else if (pixels <= 1460 * 2600) {
            samples = 2;
        } else {
            samples = 0;
        }
    }
    // The driver's limit may fall between the steps, so the result is rounded down: 4 wanted with
    // a limit of 3 gives 2, and a limit of 1 or less gives 0.
    samples = std::min(samples, std::max(maxSamples, 0));
    return samples >= 2 ? (samples >= 4 ? 4 : 2) : 0;
}

int AntiAliasing::setting(PreferencesStore& preferences, std::optional<int> flag) {
    if (flag) {
        if (valid(*flag)) {
            preferences.setInt(kPreferenceKey, *flag);
            return *flag;
        }
        // A flag that is no valid count, such as kAuto, also forgets the remembered choice, so
        // later starts are automatic again.
        preferences.deleteKey(kPreferenceKey);
        return kAuto;
    }
    if (!preferences.hasKey(kPreferenceKey)) {
        return kAuto;
    }
    const int stored = preferences.getInt(kPreferenceKey, kAuto);
    return valid(stored) ? stored : kAuto;
}

} // namespace engine
