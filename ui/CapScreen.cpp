#include "ui/CapScreen.hpp"

#include "engine/PngImage.hpp"
#include "engine/SafeFile.hpp"
#include "engine/World.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace glintway {

namespace fs = std::filesystem;

void CapScreen::onFirstFrame() {
    isCapturing = false;
    lastPressTime = world().realtimeSinceStartup();
    owner_ = std::make_shared<Owner>(Owner{this});
}

void CapScreen::onDestroy() {
    if (owner_) {
        owner_->capture = nullptr;
    }
}

void CapScreen::onFrame() {
    // A capture cut short (the object was deactivated meanwhile) must not
    // block every later one.
    if (isCapturing && !capture_.running() && !writing_) {
        isCapturing = false;
    }
    const float now = world().realtimeSinceStartup();
    if (world().input().keyWentDown(engine::Key::C) && !isCapturing && now - lastPressTime > kPressGuard) {
        lastPressTime = now;
        capture_ = startTask(CaptureScreen());
    }
}

engine::ResumableTask CapScreen::CaptureScreen() {
    isCapturing = true;
    co_await engine::endOfFrame();

    auto& app = world().application();
    auto& log = world().log();
    const std::string path =
        app.persistentDataPath() + "/screencapture_" + app.now().format("yyyy-MM-dd HH-mm-ss-ffff") + ".png";
    log.log("picPath:" + path);
    // The platform hands rows top-down, so the picture comes out upright.
    std::optional<engine::RgbImage> image = app.readScreen();
    if (!image) {
        log.logError("screenshot: the screen could not be read");
        isCapturing = false;
        co_return;
    }
    // Encoded and written off the frame, in order with the saves; the
    // capture is over once the writer says so.
    auto pixels = std::make_shared<engine::RgbImage>(std::move(*image));
    image.reset();
    writing_ = true;
    world().preferences().writeInOrder(
        [owner = owner_, path, pixels]() mutable -> engine::PreferencesStore::Done {
            std::string error;
            std::size_t bytes = 0;
            try {
                const std::vector<std::uint8_t> png = engine::PngImage::encode(*pixels);
                pixels.reset(); // the pixels are the big part: gone before the write
                bytes = png.size();
                // The folder is made when missing (the player may have removed it);
                // a file of the same name is replaced whole.
                if (const glintway::Status made =
                        engine::SafeFile::makeFolder(fs::path(path).parent_path().string());
                    !made) {
                    error = fmt::format("cannot create the folder of {}: {}", path, made.error().message);
                } else if (const glintway::Status written = engine::SafeFile::write(
                               path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()),
                               0600);
                           !written) {
                    error = written.error().message;
                }
            } catch (const std::exception& e) {
                error = e.what();
            }
            return [owner, path, bytes, error] {
                if (engine::World* w = engine::World::currentOrNull()) {
                    if (bytes > 0) {
                        w->log().log(fmt::format("imagebytes:{}", bytes));
                    }
                    if (!error.empty()) {
                        w->log().logError(fmt::format("screenshot: {}", error));
                    }
                }
                if (CapScreen* capture = owner ? owner->capture : nullptr) {
                    capture->writing_ = false;
                    capture->isCapturing = false;
                    if (error.empty()) {
                        capture->saved.raise(path);
                    }
                }
            };
        });
}

} // namespace glintway
