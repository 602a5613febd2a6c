#include "web/WebShare.hpp"

#include <emscripten/emscripten.h>

// 0: the share sheet opened, 1: copied, 2: neither; each link is noted for the page's tests.
// clang-format off
EM_JS(int, glintway_web_share, (const char* title, const char* url), {
    var t = UTF8ToString(title);
    var u = UTF8ToString(url);
    (Module.glintway.shared = Module.glintway.shared || []).push(u);
    if (typeof navigator.share === 'function') {
        navigator.share({ title: t, url: u }).catch(function () {});
        return 0;
    }
    if (navigator.clipboard && navigator.clipboard.writeText) {
        navigator.clipboard.writeText(u).catch(function () {});
        return 1;
    }
    return 2;
});
// clang-format on

namespace engine {

ShareSheet::Outcome WebShare::share(const std::string& title, const std::string& url) {
    switch (glintway_web_share(title.c_str(), url.c_str())) {
    case 0:
        return Outcome::shared;
    case 1:
        return Outcome::copied;
    default:
        return Outcome::failed;
    }
}

} // namespace engine
