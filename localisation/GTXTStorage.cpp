/*
 * Turns a packed table file into rows for a storage. The path form checks the size and loads the
 * bytes, then hands over to the byte form, which unscrambles, unpacks and splits the text. The
 * first line gives the field names, and each later line fills a clone of the template row. The
 * storage receives the rows in one call at the end, so a failure on the way leaves it untouched.
 */
#include "localisation/GTXTStorage.hpp"

#include "engine/ResourceError.hpp"
#include "localisation/GTXTPacker.hpp"
#include "utils/GCompressUtil.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace glintway {

namespace {

// Empty fields are kept: "a", two tabs and "b" give "a", "" and "b", and an empty line gives one
// empty field. The result therefore has at least one entry.
std::vector<std::string> splitFields(std::string_view line) {
    std::vector<std::string> fields;
    for (;;) {
        const auto tab = line.find('\t');
        fields.emplace_back(line.substr(0, tab));
        if (tab == std::string_view::npos) {
            return fields;
        }
        line.remove_prefix(tab + 1);
    }
}

} // namespace

void GTXTStorage::ReadTXT(const std::string& path, GTXTStorage& storage, const GTXT& gtxt,
                          const ReadRowExecuter& executer) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        throw engine::ResourceError(fmt::format("text table not found: {}", path));
    }
    const auto size = fs::file_size(path, ec);
    if (ec) {
        throw engine::ResourceError(fmt::format("text table cannot be read: {}: {}", path, ec.message()));
    }
    // This test has to come before the smaller limit, which would otherwise catch these files too
    // and throw the other exception type.
    if (size > static_cast<std::uintmax_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::overflow_error(fmt::format("text table too large ({} bytes): {}", size, path));
    }
    if (size > kMaxTableBytes) {
        throw engine::ResourceError(
            fmt::format("text table too large ({} bytes, at most {}): {}", size, kMaxTableBytes, path));
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    {
        std::ifstream in(path, std::ios::binary);
        // A short read also fails here, so a file that shrank after it was measured is refused
        // rather than parsed with zero bytes at its end.
        if (!in ||
            !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
            throw engine::ResourceError(fmt::format("text table cannot be read: {}", path));
        }
    }
    ReadTXT(bytes, storage, gtxt, executer);
}

void GTXTStorage::ReadTXT(const std::vector<std::uint8_t>& fileData, GTXTStorage& storage, const GTXT& gtxt,
                          const ReadRowExecuter& executer) {
    // Two key bytes and at least the four scrambled ones at each end.
    if (fileData.size() < 6) {
        throw std::runtime_error(fmt::format("text table too short ({} bytes)", fileData.size()));
    }
    const std::uint8_t keyA = fileData[0];
    const std::uint8_t keyB = fileData[1];
    std::vector<std::uint8_t> member(fileData.begin() + 2, fileData.end());
    // Scrambling twice restores the data, so the writer's function serves here as well. The size
    // check above leaves it the four bytes it needs.
    GTXTPacker::Scramble(member, keyA, keyB);

    const std::vector<std::uint8_t> unpacked = GCompressUtil::DecompressBytesAtMost(member, kMaxTextBytes);
    // Taken as it stands: a byte-order mark stays part of the first field name.
    const std::string_view text(reinterpret_cast<const char*>(unpacked.data()), unpacked.size());

    std::vector<std::string> fieldsName;
    std::vector<std::unique_ptr<GTXT>> rows;
    std::size_t start = 0;
    for (std::size_t index = 0;; ++index) {
        const auto lf = text.find('\n', start);
        const bool last = lf == std::string_view::npos;
        const std::string_view line = text.substr(start, last ? std::string_view::npos : lf - start);
        // A line feed at the end of the file leaves an empty last piece, which is not a row. An
        // empty line further up does reach the executer, with a single empty field.
        if (last && line.empty()) {
            break;
        }
        if (index == 0) {
            fieldsName = splitFields(line);
        } else {
            // A fresh clone per line, so a field that the executer leaves alone keeps the
            // template's value and not that of the previous row.
            std::unique_ptr<GTXT> row = gtxt.Clone();
            executer(*row, fieldsName, splitFields(line));
            rows.push_back(std::move(row));
        }
        if (last) {
            break;
        }
        start = lf + 1;
    }
    // Reached for an empty text or a lone header line too, with no rows.
    storage.TxtComplete(std::move(rows));
}

} // namespace glintway
