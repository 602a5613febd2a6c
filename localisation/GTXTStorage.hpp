#pragma once

#include "localisation/GTXT.hpp"
#include "localisation/ReadRowExecuter.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace glintway {

// Receives the rows of a text table. A table file is two key bytes followed by
// one gzip member whose first and last four bytes are scrambled with them
// (GTXTPacker); unpacked it is UTF-8 text, LF-separated lines of TAB-separated
// fields, the first line naming the fields.
class GTXTStorage {
public:
    GTXTStorage() = default;
    GTXTStorage(const GTXTStorage&) = default;
    GTXTStorage& operator=(const GTXTStorage&) = default;
    virtual ~GTXTStorage() = default;

    // A table file, and the text it unpacks to, are refused beyond these:
    // the shipped tables are under 1 KB packed and 2 KB of text, and a
    // damaged 4 MB table that unpacked to 4 GiB would take the memory.
    static constexpr std::size_t kMaxTableBytes = std::size_t{1} << 20;
    static constexpr std::size_t kMaxTextBytes = std::size_t{1} << 20;

    // Called once per read, with every row in file order.
    virtual void TxtComplete(std::vector<std::unique_ptr<GTXT>> dataList) = 0;

    // Reads the whole file, then goes on as the byte form. A missing or
    // unreadable file throws engine::ResourceError; one over 2 GiB
    // std::overflow_error, one over kMaxTableBytes engine::ResourceError,
    // before anything is read.
    static void ReadTXT(const std::string& path, GTXTStorage& storage, const GTXT& gtxt,
                        const ReadRowExecuter& executer);

    // Parses a table held in memory: every data line becomes a copy of `gtxt`
    // filled by `executer`. Nothing is caught: input under six bytes, data that
    // does not unpack, text beyond kMaxTextBytes (std::length_error), or a
    // row the executer refuses throws, and then TxtComplete is not called at
    // all.
    static void ReadTXT(const std::vector<std::uint8_t>& fileData, GTXTStorage& storage, const GTXT& gtxt,
                        const ReadRowExecuter& executer);
};

} // namespace glintway
