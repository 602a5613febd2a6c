#include "verify/RunVerifier.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace glintway {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> keptRecords() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fs::path(GLINTWAY_SOURCE_DIR) / "tests/verify/records")) {
        if (entry.path().extension() == ".gwr") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Records made by earlier builds replay to their own end in this one: a rule
// change that moves a single step shows here before a player's run is refused.
TEST(KeptRecords, EveryRecordReplaysToItsScoreAndStep) {
    const std::vector<fs::path> files = keptRecords();
    ASSERT_GE(files.size(), 40u);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const RunRecord record = RunRecord::decode(bytes).value();
        const RunVerifier::Result result = RunVerifier::replay(record);
        EXPECT_TRUE(result.matches()) << result.reason;
        EXPECT_EQ(result.score, record.score);
        EXPECT_EQ(result.steps, record.steps);
    }
}

} // namespace
} // namespace glintway
