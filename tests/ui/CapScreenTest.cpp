#include "UiTestSupport.hpp"

#include "engine/PngImage.hpp"
#include "ui/CapScreen.hpp"

#include <fstream>
#include <iterator>

namespace glintway::uitest {
namespace {

namespace fs = std::filesystem;

// Deactivates an object between the frame's updates and its end, when armed.
class Deactivator : public engine::Component {
public:
    engine::Ref<engine::GameObject> target;
    bool armed = false;
    void onAfterFrame() override {
        if (armed && target) {
            target->setActive(false);
            armed = false;
        }
    }
};

class CapScreenTest : public UiTest {
protected:
    std::vector<fs::path> captures() const {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(world_->application().persistentDataPath(), ec)) {
            if (entry.path().filename().string().starts_with("screencapture_")) {
                out.push_back(entry.path());
            }
        }
        return out;
    }

    void pressC() {
        platform().pressKey(engine::Key::C);
        step();
        platform().releaseKey(engine::Key::C);
    }
};

TEST_F(CapScreenTest, TwoPressesATenthApartGiveOneFile) {
    world().createObject("capture").addComponent<CapScreen>();
    step();
    pressC(); // within 0.2 s of the first frame: ignored
    step(2);
    EXPECT_TRUE(captures().empty());

    step(15);
    pressC();
    step(5);
    pressC(); // 0.1 s later
    step(2);
    const auto files = captures();
    ASSERT_EQ(files.size(), 1u);

    const std::string name = files[0].filename().string();
    // screencapture_yyyy-MM-dd HH-mm-ss-ffff.png
    EXPECT_EQ(name.size(), std::string("screencapture_2024-01-02 03-04-05-6789.png").size());
    EXPECT_TRUE(name.ends_with(".png"));
    EXPECT_TRUE(world().log().contains("picPath:" + files[0].string()));
    EXPECT_TRUE(world().log().contains("imagebytes:"));

    std::ifstream in(files[0], std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    const engine::RgbImage image = engine::PngImage::decode(bytes);
    EXPECT_EQ(image.width, 1080);
    EXPECT_EQ(image.height, 1920);

    step(10);
    pressC(); // well after: a second file
    step(2);
    EXPECT_EQ(captures().size(), 2u);
    EXPECT_EQ(world().log().errorCount(), 0u);
}

TEST_F(CapScreenTest, AFailedWriteIsLoggedAndTheNextCaptureStillRuns) {
    // The data folder is a file: nothing can be written below it.
    const fs::path blocked = assets_ / "not-a-folder";
    std::ofstream(blocked) << "x";
    engine::WorldOptions o = options();
    o.paths.persistentDataPath = blocked.string();
    reset(o);
    auto& cap = world().createObject("capture").addComponent<CapScreen>();
    step(20);
    pressC();
    step(2);
    EXPECT_TRUE(world().log().containsError("screenshot"));
    EXPECT_FALSE(cap.isCapturing);

    // A capture cut short by deactivation does not block the next one.
    auto& cut = world().createObject("cut").addComponent<Deactivator>();
    cut.target = &cap.gameObject();
    step(20);
    cut.armed = true;
    pressC(); // started, then the object goes down before the frame is rendered
    EXPECT_FALSE(cap.gameObject().activeSelf());
    EXPECT_TRUE(cap.isCapturing);
    cap.gameObject().setActive(true);
    step(20);
    EXPECT_FALSE(cap.isCapturing);
    const std::size_t errors = world().log().errorCount();
    pressC();
    EXPECT_EQ(world().log().errorCount(), errors + 1); // it ran (and could not write either)
}

} // namespace
} // namespace glintway::uitest
