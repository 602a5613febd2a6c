/*
 * Stands in for a window, so the game can run from a script with fixed time steps. Scripted input
 * waits in a queue until pollInput feeds it to the engine in the order it was given. Time moves
 * only through frameSeconds, which advances the audio by the same step. Opening a URL either ends
 * at once or stays at work until endOpener settles it.
 */
#include "platform/headless/HeadlessPlatform.hpp"

#include "engine/Input.hpp"
#include "engine/RenderFrame.hpp"

#include <utility>

namespace engine {

HeadlessPlatform::HeadlessPlatform(double frameSeconds, glm::ivec2 screen)
    : frameSeconds_(frameSeconds), screen_(screen) {}

void HeadlessPlatform::pressPointer(glm::vec2 position) {
    script_.push_back([position](Input& in) { in.feedPointerButton(true, position); });
}

void HeadlessPlatform::releasePointer(glm::vec2 position) {
    script_.push_back([position](Input& in) { in.feedPointerButton(false, position); });
}

void HeadlessPlatform::movePointer(glm::vec2 position) {
    script_.push_back([position](Input& in) { in.feedPointerMove(position); });
}

// Both halves reach the engine in the same poll, so the press and the release fall in one frame.
void HeadlessPlatform::tap(glm::vec2 position) {
    pressPointer(position);
    releasePointer(position);
}

void HeadlessPlatform::pressKey(Key key) {
    script_.push_back([key](Input& in) { in.feedKey(key, true); });
}

void HeadlessPlatform::releaseKey(Key key) {
    script_.push_back([key](Input& in) { in.feedKey(key, false); });
}

void HeadlessPlatform::typeText(const std::string& utf8) {
    script_.push_back([utf8](Input& in) { in.feedText(utf8); });
}

// Replaces a list not yet polled instead of queueing behind it.
void HeadlessPlatform::setTouches(std::vector<Touch> touches) {
    touches_ = std::move(touches);
    touchesSet_ = true;
}

void HeadlessPlatform::setFocus(bool focused) {
    script_.push_back([focused](Input& in) { in.feedFocus(focused); });
}

// With openerLater_ set the browser flag is not consulted: the URL waits, and endOpener decides
// how it went.
UrlHandoff HeadlessPlatform::openUrl(const std::string& url) {
    if (openerLater_) {
        openersAtWork_.push_back(url);
        return UrlHandoff::started;
    }
    if (!browser_) {
        return UrlHandoff::failed;
    }
    openedUrls_.push_back(url);
    return UrlHandoff::opened;
}

// Settles the URL that has waited longest, and does nothing if none is waiting. Success or
// failure, the outcome is then reported once by finishedUrls.
void HeadlessPlatform::endOpener(bool opened) {
    if (openersAtWork_.empty()) {
        return;
    }
    std::string url = std::move(openersAtWork_.front());
    openersAtWork_.pop_front();
    if (opened) {
        openedUrls_.push_back(url);
    }
    openersEnded_.push_back({std::move(url), opened});
}

std::vector<UrlResult> HeadlessPlatform::finishedUrls() {
    return std::exchange(openersEnded_, {});
}

void HeadlessPlatform::pollInput(Input& input) {
    while (!script_.empty()) {
        script_.front()(input);
        script_.pop_front();
    }
    // Touches are reported for one frame, as scripted.
    input.setTouches(touchesSet_ ? std::move(touches_) : std::vector<Touch>{});
    touches_.clear();
    touchesSet_ = false;
}

double HeadlessPlatform::frameSeconds() {
    double dt = frameSeconds_;
    // A negative value means no stall. A stall replaces one step only: with steps of 0.1 and a
    // stall of 2.0, the calls return 2.0 and then 0.1 again.
    if (stall_ >= 0.0) {
        dt = stall_;
        stall_ = -1.0;
    }
    realtime_ += dt;
    audio_.advance(dt);
    return dt;
}

void HeadlessPlatform::render(const RenderFrame&) {
    ++rendered_;
}

std::optional<RgbImage> HeadlessPlatform::readScreen() {
    // A plain grey picture of the screen's size stands in for the frame.
    RgbImage image;
    image.width = screen_.x;
    image.height = screen_.y;
    // Three bytes per pixel, so a 4 by 2 screen gives 24. The sides are widened before
    // multiplying, so the product is not computed in int.
    image.pixels.assign(static_cast<std::size_t>(screen_.x) * static_cast<std::size_t>(screen_.y) * 3u, 128);
    return image;
}

} // namespace engine
