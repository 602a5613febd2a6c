#include "ui/CapScreen.hpp"

#include "engine/PngImage.hpp"
#include "engine/World.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace glintway {

namespace {

namespace fs = std::filesystem;

// Replaces a file of the same name; the folder is made when missing. Failures
// are logged: a screenshot is never worth stopping the game for.
bool writeReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    auto& log = engine::World::current().log();
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    if (ec) {
        log.logError(fmt::format("screenshot: cannot create the folder of {}: {}", path, ec.message()));
        return false;
    }
    if (fs::exists(path, ec)) {
        fs::remove(path, ec);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        log.logError(fmt::format("screenshot: cannot write {}", path));
        return false;
    }
    return true;
}

} // namespace

void CapScreen::onFirstFrame() {
    isCapturing = false;
    lastPressTime = world().realtimeSinceStartup();
}

void CapScreen::onFrame() {
    // A capture cut short (the object was deactivated meanwhile) must not
    // block every later one.
    if (isCapturing && !capture_.running()) {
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
    {
        // The platform hands rows top-down, so the picture comes out upright.
        std::optional<engine::RgbImage> image = app.readScreen();
        if (!image) {
            log.logError("screenshot: the screen could not be read");
            isCapturing = false;
            co_return;
        }
        std::vector<std::uint8_t> png;
        try {
            png = engine::PngImage::encode(*image);
        } catch (const std::exception& e) {
            log.logError(fmt::format("screenshot: {}", e.what()));
            isCapturing = false;
            co_return;
        }
        image.reset(); // the pixels are the big part: gone before the write
        log.log(fmt::format("imagebytes:{}", png.size()));
        if (!writeReplacing(path, png)) {
            isCapturing = false;
            co_return;
        }
    }
    isCapturing = false;
    saved.raise(path);
}

} // namespace glintway
