// loctable: checks a localisation source table and packs it for the game.
//
//   glintway_loctable <in.tsv> <out> <keyA> <keyB>
//
// The source is UTF-8 without a byte-order mark, LF line ends, the header
// "id<TAB>val", then one "id<TAB>text" per line. Texts are composite formats
// ("{0}", "{1}", "{{", "}}"); "\n" in a text is a line break in the game.
// Every fault is reported with its line number and nothing is written, so a
// bad table stops the build instead of reaching players.

#include "engine/Utf8.hpp"
#include "localisation/GTXTPacker.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Fault {
    std::size_t line;
    std::string what;
};

// Only "{digits}", "{{" and "}}": anything else would throw when the game formats it.
std::string formatFault(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{') {
            if (i + 1 < text.size() && text[i + 1] == '{') {
                ++i;
                continue;
            }
            std::size_t j = i + 1;
            while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
                ++j;
            }
            if (j == i + 1 || j >= text.size() || text[j] != '}') {
                return "a '{' that is neither \"{{\" nor a placeholder like \"{0}\"";
            }
            i = j;
        } else if (text[i] == '}') {
            if (i + 1 < text.size() && text[i + 1] == '}') {
                ++i;
                continue;
            }
            return "a lone '}' (write \"}}\" for a brace)";
        }
    }
    return {};
}

std::vector<Fault> check(std::string_view text) {
    std::vector<Fault> faults;
    if (text.starts_with("\xEF\xBB\xBF")) {
        faults.push_back({1, "starts with a byte-order mark; save as UTF-8 without one"});
    }
    if (!text.empty() && !text.ends_with('\n')) {
        faults.push_back({0, "the last line does not end with a line feed"});
    }
    std::set<std::string, std::less<>> ids;
    std::size_t number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto lf = text.find('\n', start);
        const std::string_view line = text.substr(start, lf == std::string_view::npos ? lf : lf - start);
        start = lf == std::string_view::npos ? text.size() : lf + 1;
        ++number;
        // A LF byte never sits inside a UTF-8 sequence, so lines can be checked alone.
        // Strict: no overlongs, surrogates or code points past U+10FFFF.
        if (!engine::Utf8::valid(line)) {
            faults.push_back({number, "not valid UTF-8"});
            continue;
        }
        if (line.find('\r') != std::string_view::npos) {
            faults.push_back({number, "carriage return; save the file with LF line ends"});
            continue;
        }
        std::vector<std::string_view> fields;
        for (std::string_view rest = line;;) {
            const auto tab = rest.find('\t');
            fields.push_back(rest.substr(0, tab));
            if (tab == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(tab + 1);
        }
        if (number == 1) {
            if (line != "id\tval") {
                faults.push_back({number, "the header must be \"id<TAB>val\""});
            }
            continue;
        }
        if (line.empty()) {
            faults.push_back({number, "empty line"});
            continue;
        }
        if (fields.size() != 2) {
            faults.push_back({number, "expected exactly two TAB-separated fields, found " +
                                          std::to_string(fields.size())});
            continue;
        }
        if (fields[0].empty()) {
            faults.push_back({number, "empty id"});
            continue;
        }
        if (!ids.emplace(fields[0]).second) {
            faults.push_back({number, "duplicate id \"" + std::string(fields[0]) + "\""});
        }
        if (const std::string f = formatFault(fields[1]); !f.empty()) {
            faults.push_back({number, "text of \"" + std::string(fields[0]) + "\" has " + f});
        }
    }
    if (number == 0) {
        faults.push_back({0, "empty file; the header \"id<TAB>val\" is missing"});
    }
    return faults;
}

bool parseKey(const std::string& s, std::uint8_t& out) {
    errno = 0;
    char* end = nullptr;
    const unsigned long v = std::strtoul(s.c_str(), &end, 0);
    if (s.empty() || end == nullptr || *end != '\0' || errno != 0 || v > 0xFF) {
        return false;
    }
    out = static_cast<std::uint8_t>(v);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: glintway_loctable <in.tsv> <out> <keyA> <keyB>   (keys 0..255, e.g. 0x9c)\n";
        return 2;
    }
    const std::string in = argv[1];
    const fs::path out = argv[2];
    std::uint8_t keyA = 0;
    std::uint8_t keyB = 0;
    if (!parseKey(argv[3], keyA) || !parseKey(argv[4], keyB)) {
        std::cerr << "glintway_loctable: key bytes must be numbers from 0 to 255\n";
        return 2;
    }

    std::ifstream file(in, std::ios::binary);
    if (!file) {
        std::cerr << in << ": cannot be opened\n";
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        std::cerr << in << ": cannot be read\n";
        return 1;
    }

    const std::vector<Fault> faults = check(text);
    if (!faults.empty()) {
        for (const Fault& f : faults) {
            std::cerr << in << ':';
            if (f.line > 0) {
                std::cerr << f.line << ':';
            }
            std::cerr << ' ' << f.what << '\n';
        }
        return 1;
    }

    try {
        const std::vector<std::uint8_t> packed = glintway::GTXTPacker::Pack(text, keyA, keyB);
        std::error_code ec;
        if (out.has_parent_path()) {
            fs::create_directories(out.parent_path(), ec);
        }
        // Written beside the target and renamed, so a failed run never leaves half a table.
        const fs::path tmp = out.string() + ".tmp";
        {
            std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
            o.write(reinterpret_cast<const char*>(packed.data()),
                    static_cast<std::streamsize>(packed.size()));
            o.close();
            if (!o) {
                std::cerr << tmp.string() << ": cannot be written\n";
                fs::remove(tmp, ec);
                return 1;
            }
        }
        fs::rename(tmp, out);
    } catch (const std::exception& e) {
        std::cerr << "glintway_loctable: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
