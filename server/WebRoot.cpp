/*
 * Loads a folder of web files into memory once, then answers requests from that copy. The
 * constructor walks the folder, reads the files of known types, attaches their .br and .gz copies
 * and insists on an index.html; a problem reading the folder or a breach of its size limits throws
 * there. Afterwards find maps a request path to a file, and answer picks the plain or a compressed
 * body from the Accept-Encoding header and decides between a full reply and a 304. Neither touches
 * the disk, so a change in the folder shows only in a newly built WebRoot.
 */
#include "server/WebRoot.hpp"

#include "engine/SafeFile.hpp"
#include "server/Crypto.hpp"
#include "server/ServerLog.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace glintway::server {

namespace fs = std::filesystem;

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// Compares without regard to case. The casts matter because tolower is undefined for negative char
// values.
bool sameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A qvalue as the standard writes it: 0, 0.5, 1, 1.000 (three decimals at most).
std::optional<double> qvalue(std::string_view text) {
    if (text.empty() || (text[0] != '0' && text[0] != '1')) {
        return std::nullopt;
    }
    double value = text[0] == '1' ? 1.0 : 0.0;
    if (text.size() == 1) {
        return value;
    }
    // Five characters are a digit, the point and three decimals. A bare "1." passes as 1.
    if (text[1] != '.' || text.size() > 5) {
        return std::nullopt;
    }
    double scale = 0.1;
    for (const char c : text.substr(2)) {
        // After a leading 1 only zeros may follow, so the value cannot exceed 1.
        if (c < '0' || c > '9' || (text[0] == '1' && c != '0')) {
            return std::nullopt;
        }
        // For "0.25" this adds 2 x 0.1 and then 5 x 0.01.
        value += (c - '0') * scale;
        scale /= 10.0;
    }
    return value;
}

// Calls `each` with every comma-separated element of a header, trimmed.
template <class Each>
void elements(std::string_view header, Each each) {
    while (!header.empty()) {
        const auto comma = header.find(',');
        // Without a comma, find gives npos and substr takes the whole rest. Empty elements, as in
        // "br,,gzip", are skipped below.
        const std::string_view item = trimmed(header.substr(0, comma));
        if (!item.empty()) {
            each(item);
        }
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    }
}

// A file's bytes (a regular file, opened without following a link, so one
// swapped in since the folder was read is refused), at most `budget` of them.
std::string readFile(const fs::path& path, std::size_t budget) {
    auto bytes = engine::SafeFile::read(path.string(), budget);
    if (!bytes) {
        if (bytes.error().code == "too_large") {
            throw std::runtime_error(
                fmt::format("--web-root: the folder holds more than {} MiB (at {}): is it the "
                            "built page (build-web/site)?",
                            WebRoot::kMaxBytes / (1024 * 1024), path.string()));
        }
        throw std::runtime_error("--web-root: " + bytes.error().message);
    }
    return std::move(bytes).value();
}

// When a file was last written, to the second: brotli gives its copy the
// file's time cut to the second.
std::int64_t modifiedSecond(const fs::path& path) {
    // lstat describes a link itself and not its target, in keeping with the walk, which leaves
    // links out.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        throw std::runtime_error(
            fmt::format("--web-root: cannot read {}: {}", path.string(), std::strerror(errno)));
    }
    return st.st_mtim.tv_sec;
}

WebRoot::Body bodyOf(std::string bytes) {
    WebRoot::Body b;
    // The tag is the first 32 hex digits of the content's hash, with the quotes as part of it, so
    // it changes with the bytes and not with the file's time. It must be made before the next line
    // moves the bytes away.
    b.etag = "\"" + Crypto::sha256Hex(bytes).substr(0, 32) + "\"";
    b.bytes = std::make_shared<const std::string>(std::move(bytes));
    return b;
}

struct Found {
    std::string path; // as requested: "/icons/icon-192.png"
    fs::path file;
};

// The regular files below `dir`, as paths from the root; what is left out, with why.
void walk(const fs::path& dir, const std::string& prefix, int depth, std::vector<Found>& found,
          std::vector<std::string>& leftOut) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) {
        throw std::runtime_error(fmt::format("--web-root: cannot read {}: {}", dir.string(), ec.message()));
    }
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        std::string path = prefix;
        path += '/';
        path += name;
        if (name.empty() || name.front() == '.') {
            continue; // hidden: never served, not worth a line
        }
        // symlink_status does not follow links, so a link is seen as one and left out. Following
        // it could lead outside the folder or round in a circle.
        const auto status = entry.symlink_status(ec);
        if (ec) {
            throw std::runtime_error(
                fmt::format("--web-root: cannot read {}: {}", entry.path().string(), ec.message()));
        }
        if (fs::is_symlink(status)) {
            leftOut.push_back(path + " (a symbolic link)");
        } else if (fs::is_directory(status)) {
            // These names are reserved at the top level only: /v1 is left out, while /icons/v1 is
            // walked like any other folder.
            if (depth == 0 && (name == "v1" || name == "watch")) {
                leftOut.push_back(path + "/ (the API's and the run links' paths)");
            } else if (depth + 1 > WebRoot::kMaxDepth) {
                leftOut.push_back(path + "/ (too deep)");
            } else {
                walk(entry.path(), path, depth + 1, found, leftOut);
            }
        } else if (fs::is_regular_file(status)) {
            found.push_back({path, entry.path()});
            // Tested after the push, so exactly kMaxFiles files are still accepted. Compressed
            // copies count as well, and so do files whose type is refused later.
            if (found.size() > WebRoot::kMaxFiles) {
                throw std::runtime_error(fmt::format(
                    "--web-root: {} holds more than {} files: is it the built page (build-web/site)?",
                    dir.string(), WebRoot::kMaxFiles));
            }
        } else {
            leftOut.push_back(path + " (not a plain file)");
        }
    }
}

} // namespace

// Looks only at the last extension of the last path part, in any case: "/a.b/app.min.JS" is found
// as ".js". A name with no dot, or whose only dot comes first, has no type, and the caller then
// leaves the file out.
std::optional<std::string> WebRoot::contentTypeOf(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kTypes{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".data", "application/octet-stream"},
        {".webmanifest", "application/manifest+json"},
        {".png", "image/png"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".css", "text/css; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
    }};
    const auto slash = name.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const auto dot = base.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return std::nullopt;
    }
    const std::string_view ext = base.substr(dot);
    for (const auto& [e, type] : kTypes) {
        if (sameWord(e, ext)) {
            return std::string(type);
        }
    }
    return std::nullopt;
}

WebRoot::WebRoot(const fs::path& dir) {
    std::error_code ec;
    // The link is resolved once, here, so the whole walk stays in the folder it pointed to at this
    // moment, even if it is switched to another release meanwhile.
    dir_ = fs::canonical(dir, ec); // the folder itself may be a link (releases/N)
    if (ec || !fs::is_directory(dir_, ec)) {
        throw std::runtime_error(fmt::format("--web-root: {} is no folder", dir.string()));
    }
    std::vector<Found> found;
    std::vector<std::string> leftOut;
    walk(dir_, "", 0, found, leftOut);

    // The files first, then the compressed copies of those served.
    std::vector<Found> copies;
    std::map<std::string, std::int64_t, std::less<>> modified;
    // Copies are set aside because the walk may meet "/app.js.br" before "/app.js", and a copy can
    // be attached only once its file is in files_.
    for (auto& f : found) {
        if (f.path.ends_with(".br") || f.path.ends_with(".gz")) {
            copies.push_back(std::move(f));
            continue;
        }
        auto type = contentTypeOf(f.path);
        if (!type) {
            leftOut.push_back(f.path + " (a type not served)");
            continue;
        }
        modified[f.path] = modifiedSecond(f.file);
        // The budget is what remains of kMaxBytes after the files read so far, so the limit holds
        // for the folder as a whole, compressed copies included.
        std::string bytes = readFile(f.file, kMaxBytes - bytes_);
        bytes_ += bytes.size();
        File& file = files_[f.path];
        file.contentType = std::move(*type);
        file.plain = bodyOf(std::move(bytes));
    }
    for (const auto& copy : copies) {
        // Both endings are three characters long: "/app.js.br" belongs to "/app.js".
        const std::string base = copy.path.substr(0, copy.path.size() - 3);
        const auto it = files_.find(base);
        if (it == files_.end()) {
            leftOut.push_back(copy.path + " (a copy of no file served)");
            continue;
        }
        // A copy older than its file may hold earlier content, and browsers that take compressed
        // bodies would get something else than the rest. Equal seconds pass, since a compressor
        // may give the copy its file's time.
        if (modifiedSecond(copy.file) < modified[base]) {
            leftOut.push_back(copy.path + " (older than " + base + ")");
            continue;
        }
        std::string bytes = readFile(copy.file, kMaxBytes - bytes_);
        bytes_ += bytes.size();
        (copy.path.ends_with(".br") ? it->second.br : it->second.gzip) = bodyOf(std::move(bytes));
    }
    const auto index = files_.find("/index.html");
    if (index == files_.end()) {
        throw std::runtime_error(fmt::format(
            "--web-root: {} has no index.html (scripts/web build makes the page in build-web/site)",
            dir_.string()));
    }
    // Taken after the last entry is added to files_, so no insertion follows that could disturb
    // the pointer.
    page_ = &index->second;
    // The first five are named and the rest only counted: with eight left out, the log gets five
    // names and "3 more".
    for (std::size_t i = 0; i < leftOut.size() && i < 5; ++i) {
        ServerLog::info(fmt::format("--web-root: not served: {}", leftOut[i]));
    }
    if (leftOut.size() > 5) {
        ServerLog::info(fmt::format("--web-root: {} more not served", leftOut.size() - 5));
    }
}

// The path must equal a stored key exactly, case included; nothing is looked up on disk. "/" and
// "/index.html" give the same file, and an unknown path gives null.
const WebRoot::File* WebRoot::find(std::string_view path) const {
    if (path == "/") {
        return page_;
    }
    const auto it = files_.find(path);
    return it == files_.end() ? nullptr : &it->second;
}

// Returns how much the client wants a coding, 0 meaning not at all. An entry that names the coding
// beats "*": for "br;q=0, *" the answer is 0 for br and 1 for gzip. An empty header gives 0, which
// leads answer to the plain body.
double WebRoot::quality(std::string_view acceptEncoding, std::string_view coding) {
    std::optional<double> named;
    std::optional<double> any;
    elements(acceptEncoding, [&](std::string_view item) {
        const auto semi = item.find(';');
        const std::string_view name = trimmed(item.substr(0, semi));
        double q = 1.0;
        std::string_view params = semi == std::string_view::npos ? std::string_view() : item.substr(semi + 1);
        while (!params.empty()) {
            const auto next = params.find(';');
            const std::string_view param = trimmed(params.substr(0, next));
            if (param.size() >= 2 && sameWord(param.substr(0, 2), "q=")) {
                // A q that cannot be read counts as 0, so the coding is not used on the strength
                // of a malformed entry. With no q at all, the 1.0 above stands.
                q = qvalue(trimmed(param.substr(2))).value_or(0.0);
            }
            params = next == std::string_view::npos ? std::string_view() : params.substr(next + 1);
        }
        // x-gzip is gzip's old name.
        if (sameWord(name, coding) || (sameWord(coding, "gzip") && sameWord(name, "x-gzip"))) {
            // If a coding is named more than once, its highest value counts.
            named = std::max(named.value_or(0.0), q);
        } else if (name == "*") {
            any = q;
        }
    });
    return named ? *named : any.value_or(0.0);
}

// True when any listed tag is the given one, or for "*". The etag is expected with its quotes, as
// bodyOf makes it; an empty header matches nothing.
bool WebRoot::matches(std::string_view ifNoneMatch, std::string_view etag) {
    bool found = false;
    elements(ifNoneMatch, [&](std::string_view tag) {
        if (tag == "*") {
            found = true;
            return;
        }
        if (tag.starts_with("W/")) {
            tag.remove_prefix(2); // If-None-Match compares weakly
        }
        found = found || tag == etag;
    });
    return found;
}

HttpResponse WebRoot::answer(const File& file, std::string_view acceptEncoding,
                             std::string_view ifNoneMatch) const {
    // A coding without a stored copy gets 0, so the choice below never picks a body that is not
    // there.
    const double br = file.br ? quality(acceptEncoding, "br") : 0.0;
    const double gzip = file.gzip ? quality(acceptEncoding, "gzip") : 0.0;
    const Body* body = &file.plain;
    const char* encoding = nullptr;
    // Brotli wins a tie: "gzip, br" sends br, while "gzip, br;q=0.5" sends gzip. When both are 0,
    // the plain body stays.
    if (br > 0.0 && br >= gzip) {
        body = &*file.br;
        encoding = "br";
    } else if (gzip > 0.0) {
        body = &*file.gzip;
        encoding = "gzip";
    }
    HttpResponse r;
    r.contentType = file.contentType;
    // Names are not hashed: a browser asks again each time (a 304 when nothing changed).
    r.headers = {{"Cache-Control", "no-cache"}, {"Vary", "Accept-Encoding"}, {"ETag", body->etag}};
    // Compared only after the body is chosen, because each encoding has its own tag: a browser
    // holding the gzip copy gets a 304 only if gzip is chosen again. The 304 carries the caching
    // headers but no body.
    if (matches(ifNoneMatch, body->etag)) {
        r.status = 304;
        return r;
    }
    if (encoding != nullptr) {
        r.headers.emplace_back("Content-Encoding", encoding);
    }
    // The response shares ownership of the bytes instead of copying them, so they stay alive as
    // long as it holds them.
    r.sharedBody = body->bytes;
    return r;
}

} // namespace glintway::server
