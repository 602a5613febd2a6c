#include "app/AssetLocator.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace glintway {
namespace {

namespace fs = std::filesystem;

class AssetLocatorTest : public ::testing::Test {
protected:
    AssetLocatorTest() {
        std::string pattern = (fs::temp_directory_path() / "glintway-assets-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
    }
    ~AssetLocatorTest() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // A folder under the scratch root; with settings.json when `withSettings`.
    std::string folder(const std::string& name, bool withSettings) const {
        const fs::path dir = root_ / name;
        fs::create_directories(dir);
        if (withSettings) {
            std::ofstream(dir / "settings.json") << "{}";
        }
        return dir.string();
    }

    fs::path root_;
};

TEST_F(AssetLocatorTest, TheFirstFolderWithASettingsFileWins) {
    const std::string bare = folder("bare", false);
    const std::string first = folder("first", true);
    const std::string second = folder("second", true);
    // A folder named settings.json is no settings file.
    const std::string odd = folder("odd", false);
    fs::create_directories(fs::path(odd) / "settings.json");
    // Nor is a link that leads nowhere.
    const std::string dangling = folder("dangling", false);
    fs::create_symlink(root_ / "nowhere.json", fs::path(dangling) / "settings.json");
    const std::string missing = (root_ / "missing").string();

    struct Case {
        const char* name;
        std::vector<std::string> candidates;
        std::string found;
    };
    const std::vector<Case> cases{
        {"first of two", {first, second}, first},
        {"past empty, missing and bare folders", {"", missing, bare, second}, second},
        {"past a folder and a dangling link in the settings' place", {odd, dangling, first}, first},
        {"none holds settings: the first candidate", {bare, missing}, bare},
        {"no candidates", {}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AssetLocator::find(c.candidates), c.found) << c.name;
    }
}

// The program's own neighbourhood comes first (an installed copy must not
// pick up a build tree that happens to exist), then the recorded folders.
TEST_F(AssetLocatorTest, CandidatesStartBesideTheProgram) {
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    const std::vector<std::string> expected{(bin.parent_path() / "share" / "glintway").string(),
                                            (bin.parent_path() / "assets").string(),
                                            "/install/share/glintway", "/build/assets"};
    EXPECT_EQ(AssetLocator::candidates("/build/assets", "/install/share/glintway"), expected);
}

// This test program lives in the build tree: its assets are found there.
TEST_F(AssetLocatorTest, TheBuildTreeFindsItsOwnAssets) {
    const std::string found =
        AssetLocator::find(AssetLocator::candidates(GLINTWAY_TEST_ASSET_DIR, "/nonexistent"));
    EXPECT_TRUE(fs::equivalent(found, GLINTWAY_TEST_ASSET_DIR)) << found;
}

} // namespace
} // namespace glintway
