#pragma once

#include "server/HttpServer.hpp"

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace glintway::server {

// The browser build's page (scripts/web build: build-web/site), served at
// the server's root, so that a run link, /watch/RUN_ID, opens the game on
// that run with its files beside it (/glintway.js, /glintway.wasm, …).
//
// Every file is read into memory at start-up and answered from there on the
// I/O thread: no request's path ever reaches the file system, and no thread
// waits on the disk. Taken are regular files of a known type below DIR,
// none whose name (or whose folder's) starts with a dot, none through a
// symbolic link, nothing under v1/ or watch/ (the API's and the run links'
// own paths); X.br and X.gz beside X are its compressed copies, while they
// are no older than X. A page rebuilt is served after a restart.
class WebRoot {
public:
    // What DIR may hold: the page is a few MB; more is some other folder.
    static constexpr std::size_t kMaxBytes = 256 * 1024 * 1024;
    static constexpr std::size_t kMaxFiles = 4096;
    static constexpr int kMaxDepth = 8;

    // One form of a file as sent, with its entity tag.
    struct Body {
        std::shared_ptr<const std::string> bytes;
        std::string etag; // quoted, from the bytes' SHA-256
    };
    struct File {
        std::string contentType;
        Body plain;
        std::optional<Body> br;
        std::optional<Body> gzip;
    };

    // Throws std::runtime_error: DIR is no folder, has no index.html, holds
    // more than the limits above, or a file cannot be read.
    explicit WebRoot(const std::filesystem::path& dir);

    // The file at a request's decoded path ("/glintway.js",
    // "/icons/icon-192.png"; "/" is index.html), or none.
    [[nodiscard]] const File* find(std::string_view path) const;
    // index.html: the page of every run link.
    [[nodiscard]] const File& page() const { return *page_; }

    // The reply to a GET (or a HEAD: the HTTP layer leaves its body out):
    // the brotli or the gzip copy when the request's Accept-Encoding takes
    // it (brotli when both weigh the same), else the file itself, always
    // with Vary: Accept-Encoding, Cache-Control: no-cache and the ETag of
    // what is sent; 304 when If-None-Match names that ETag.
    [[nodiscard]] HttpResponse answer(const File& file, std::string_view acceptEncoding,
                                      std::string_view ifNoneMatch) const;

    // The weight (0 to 1) an Accept-Encoding gives a coding: its own q,
    // else that of "*", else 0; a malformed q counts as 0.
    [[nodiscard]] static double quality(std::string_view acceptEncoding, std::string_view coding);
    // Whether If-None-Match names `etag` ("*", or a list of tags, weak ones too).
    [[nodiscard]] static bool matches(std::string_view ifNoneMatch, std::string_view etag);
    // The Content-Type of a file by its name; none for a type not served.
    [[nodiscard]] static std::optional<std::string> contentTypeOf(std::string_view name);

    [[nodiscard]] std::size_t files() const { return files_.size(); }
    [[nodiscard]] std::size_t bytes() const { return bytes_; }
    [[nodiscard]] const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::map<std::string, File, std::less<>> files_;
    const File* page_ = nullptr;
    std::size_t bytes_ = 0;
};

} // namespace glintway::server
