#pragma once

#include "localisation/GTXT.hpp"
#include "localisation/GTXTPacker.hpp"
#include "localisation/GTXTStorage.hpp"
#include "localisation/TXTFactory.hpp"
#include "tests/TestWorld.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace loctest {

// A table file for `text`, packed as the build does.
inline std::vector<std::uint8_t> pack(std::string_view text, std::uint8_t keyA = 0x9c,
                                      std::uint8_t keyB = 0x31) {
    return glintway::GTXTPacker::Pack(text, keyA, keyB);
}

// Keeps what the reader hands over.
class RecordingStorage : public glintway::GTXTStorage {
public:
    void TxtComplete(std::vector<std::unique_ptr<glintway::GTXT>> dataList) override {
        ++completeCalls;
        rows = std::move(dataList);
    }

    [[nodiscard]] const glintway::TXTFactory::TXTloc& loc(std::size_t i) const {
        return dynamic_cast<const glintway::TXTFactory::TXTloc&>(*rows.at(i));
    }

    int completeCalls = 0;
    std::vector<std::unique_ptr<glintway::GTXT>> rows;
};

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "glintway-loc-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

    // Writes `bytes` at `relative` (folders made as needed) and returns the full path.
    std::filesystem::path write(const std::string& relative, const std::vector<std::uint8_t>& bytes) const {
        const auto file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + path.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A headless world reading the tables the build packed, its saves in a
// folder of its own.
class BuiltTablesWorld : public engine::TestWorld {
protected:
    void SetUp() override {
        engine::WorldOptions options = defaultOptions();
        options.paths.assetsPath = GLINTWAY_TEST_ASSET_DIR;
        options.paths.persistentDataPath = (data.path() / "data").string();
        reset(options);
    }
    TempDir data;
};

} // namespace loctest
