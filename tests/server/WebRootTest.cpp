// The browser build's page served by glintway-server (--web-root): run
// links, the page's files from memory, their compressed copies chosen by
// Accept-Encoding, HEAD, ETags, what is never served, the option off, and
// the API beside it unchanged.
#include "RawHttp.hpp"
#include "RunningServer.hpp"

#include "server/WebRoot.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <thread>

namespace glintway::server::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// Well formed, but no run in the test stores has it. A run link is answered by the id's shape
// alone, while the API answers 404 for the same id.
constexpr const char* kRunId = "0f8fad5b-d9cb-469f-a165-70867728950e";

// A built page in small: index.html, a .wasm with its two copies (bytes of
// their own, so that each answer shows which was sent), an icon, and what
// must never be served beside them.
class PageFixture {
public:
    // The page goes into `site`, one level below the temporary folder, so that files can lie just
    // outside the served folder for links and `..` to aim at. Each file is written before its
    // copies, because a copy older than its file is left out.
    PageFixture() {
        // `mkdtemp` writes the chosen name over the six X's, so it needs a string it may change.
        std::string templ = (fs::temp_directory_path() / "glintway-web-root-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) {
            throw std::runtime_error("no temporary folder");
        }
        root_ = templ;
        dir_ = root_ / "site";
        fs::create_directories(dir_ / "icons");
        write("index.html", kIndex);
        write("index.html.br", "index-br");
        write("glintway.js", "console.log('glintway');");
        // The length is given because the data starts with a NUL, at which a plain C string would
        // end. The same goes for `kWasm`: 16 bytes with the leading NUL.
        write("glintway.data", std::string("\0\1\2data", 7));
        write("manifest.webmanifest", R"({"name": "Glintway"})");
        write("game.wasm", kWasm);
        write("game.wasm.br", kWasmBr);
        write("game.wasm.gz", kWasmGz);
        write("icons/icon-192.png", "\x89PNG icon");
        write("style.css", "body{}");
        // Never served: hidden files and folders, unknown types, a lone
        // copy, the API's and the run links' own paths, links out.
        write(".hidden", "hidden");
        fs::create_directories(dir_ / ".git");
        write(".git/config", "secret");
        write("icons/.secret.png", "hidden");
        write("notes.xyz", "what");
        write("lone.js.gz", "no file beside it");
        fs::create_directories(dir_ / "v1");
        write("v1/daily.json", "{}");
        fs::create_directories(dir_ / "watch");
        write("watch/index.html", "shadow");
        std::ofstream(root_ / "outside.html") << "outside";
        fs::create_directories(root_ / "elsewhere");
        std::ofstream(root_ / "elsewhere" / "x.png") << "outside";
        fs::create_symlink(root_ / "outside.html", dir_ / "link.html");
        fs::create_directory_symlink(root_ / "elsewhere", dir_ / "linked");
    }
    // The error code form of `remove_all` does not throw, as a destructor must not.
    ~PageFixture() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // A copy's destructor would delete the folder while the original still uses it.
    PageFixture(const PageFixture&) = delete;
    PageFixture& operator=(const PageFixture&) = delete;

    [[nodiscard]] const fs::path& dir() const { return dir_; }
    [[nodiscard]] const fs::path& root() const { return root_; }
    // Replaces a file that is already there, and gives it a new time, which counts when it has
    // compressed copies.
    void write(const std::string& name, std::string_view bytes) const {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }

    static constexpr std::string_view kIndex = "<!doctype html><title>Glintway</title>";
    static constexpr std::string_view kWasm{"\0asm plain bytes", 16};
    static constexpr std::string_view kWasmBr = "brotli bytes";
    static constexpr std::string_view kWasmGz = "gzip bytes";

private:
    fs::path root_;
    fs::path dir_;
};

ServerOptions withPage(const PageFixture& page) {
    auto options = RunningServer::testOptions();
    options.webRoot = page.dir().string();
    return options;
}

// Opens a new connection for each request. `extra` must be whole header lines, each ending in
// CRLF. Without an answer it records a failure and returns an empty response, so the caller's own
// checks go on and fail too instead of crashing.
RawHttp::Response get(int port, const std::string& target, const std::string& extra = {}) {
    RawHttp c(port);
    EXPECT_TRUE(c.send(RawHttp::get(target, extra)));
    auto r = c.read();
    if (!r) {
        ADD_FAILURE() << "no answer to " << target;
        return {};
    }
    return *r;
}

// Every Vary header's values, in one list.
std::string varies(const RawHttp::Response& r) {
    std::string all;
    for (const auto& [k, v] : r.headers) {
        if (k == "Vary") {
            all += (all.empty() ? "" : ", ") + v;
        }
    }
    return all;
}

// Covers a run link with a trailing slash and with a query, and a file whose slash is sent as %2F.
// No request here names an encoding, so each must get the plain bytes, though the answer still
// says that it varies by encoding.
TEST(WebRootTest, RunLinksAndThePagesFilesAreAnsweredWithTheirTypes) {
    PageFixture page;
    RunningServer running(withPage(page), noReplayExpected());
    struct Case {
        std::string target;
        const char* type;
        std::string_view body;
        const char* route;
    };
    const Case cases[] = {
        {fmt::format("/watch/{}", kRunId), "text/html; charset=utf-8", PageFixture::kIndex, "watch"},
        {fmt::format("/watch/{}/", kRunId), "text/html; charset=utf-8", PageFixture::kIndex, "watch"},
        {fmt::format("/watch/{}?lang=zh", kRunId), "text/html; charset=utf-8", PageFixture::kIndex, "watch"},
        {"/", "text/html; charset=utf-8", PageFixture::kIndex, "web"},
        {"/index.html", "text/html; charset=utf-8", PageFixture::kIndex, "web"},
        {"/glintway.js", "text/javascript; charset=utf-8", "console.log('glintway');", "web"},
        {"/glintway.data", "application/octet-stream", std::string_view("\0\1\2data", 7), "web"},
        {"/manifest.webmanifest", "application/manifest+json", R"({"name": "Glintway"})", "web"},
        {"/game.wasm", "application/wasm", PageFixture::kWasm, "web"},
        {"/icons/icon-192.png", "image/png", "\x89PNG icon", "web"},
        {"/icons%2Ficon-192.png", "image/png", "\x89PNG icon", "web"},
        {"/style.css", "text/css; charset=utf-8", "body{}", "web"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const auto r = get(running.port(), c.target);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.header("Content-Type"), c.type);
        EXPECT_EQ(r.body, c.body);
        // `no-cache` lets a browser keep the file but makes it ask again before each use; the ETag
        // is what makes that question cheap.
        EXPECT_EQ(r.header("Cache-Control"), "no-cache");
        EXPECT_EQ(r.header("Content-Encoding"), "");
        EXPECT_NE(varies(r).find("Accept-Encoding"), std::string::npos);
        EXPECT_FALSE(r.header("ETag").empty());
    }
    // Counted under their own routes.
    auto& metrics = running.server().metrics();
    EXPECT_EQ(metrics.requests("watch", 200), 3u);
    // Of the twelve cases the first three are run links, which leaves nine for `web`.
    EXPECT_EQ(metrics.requests("web", 200), std::size(cases) - 3);
    EXPECT_NE(metrics.render().find(R"(glintway_http_requests_total{route="watch",status="200"} 3)"),
              std::string::npos);
}

// Sends each request to a server with a page and to one without, and wants the same status, body
// and headers from both. A hidden file can then not be told from one that does not exist. A header
// that differs between two servers would break the comparison.
TEST(WebRootTest, EverythingElseIsAnsweredAsWithoutAPage) {
    PageFixture page;
    RunningServer with(withPage(page), noReplayExpected());
    RunningServer without(RunningServer::testOptions(), noReplayExpected());
    // The same id in capitals: the shape of a run id allows lower case only.
    const std::string upper = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    const std::vector<std::pair<std::string, std::string>> requests = {
        // Run links whose id is no run id's shape.
        {"GET", "/watch/"},
        {"GET", "/watch/" + upper},
        {"GET", "/watch/0f8fad5b"},
        {"GET", fmt::format("/watch/{}/more", kRunId)},
        {"GET", fmt::format("/watch/{}%2F..", kRunId)},
        {"GET", "/watch/index.html"},
        // Ways out of the folder, or round about it.
        {"GET", "/watch/../x"},
        {"GET", "/watch/%2e%2e/index.html"},
        {"GET", "/%2e%2e/outside.html"},
        {"GET", "/../outside.html"},
        {"GET", "/icons/../index.html"},
        {"GET", "//index.html"},
        {"GET", "/index.html%00"},
        {"GET", "/link.html"},
        {"GET", "/linked/x.png"},
        // Hidden, unknown, copies by name, the API's paths.
        {"GET", "/.hidden"},
        {"GET", "/.git/config"},
        {"GET", "/icons/.secret.png"},
        {"GET", "/notes.xyz"},
        {"GET", "/game.wasm.br"},
        {"GET", "/lone.js.gz"},
        {"GET", "/lone.js"},
        {"GET", "/v1/daily.json"},
        {"GET", "/nope"},
        {"GET", "/icons/"},
        // Only GET and HEAD read the page.
        {"POST", "/index.html"},
        {"PUT", fmt::format("/watch/{}", kRunId)},
        {"DELETE", "/"},
    };
    for (const auto& [method, target] : requests) {
        SCOPED_TRACE(method + " " + target);
        // Written out by hand so that `..`, `//` and the percent escapes reach the server as they
        // stand, where an ordinary client might tidy them first.
        const std::string request =
            fmt::format("{} {} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n", method, target);
        std::optional<RawHttp::Response> answers[2];
        for (int i = 0; i < 2; ++i) {
            RawHttp c(i == 0 ? with.port() : without.port());
            ASSERT_TRUE(c.send(request));
            answers[i] = c.read();
            ASSERT_TRUE(answers[i]);
        }
        EXPECT_EQ(answers[0]->status, 404);
        EXPECT_EQ(json::parse(answers[0]->body)["error"], "not_found");
        EXPECT_EQ(answers[0]->status, answers[1]->status);
        EXPECT_EQ(answers[0]->body, answers[1]->body);
        EXPECT_EQ(answers[0]->headers, answers[1]->headers);
    }
}

TEST(WebRootTest, TheCompressedCopyIsChosenByAcceptEncoding) {
    PageFixture page;
    RunningServer running(withPage(page), noReplayExpected());
    // The cases hold views into this string, so it has to outlive them.
    const std::string plain(PageFixture::kWasm);
    struct Case {
        const char* accept; // none: no header
        const char* encoding;
        std::string_view body;
    };
    // The highest weight wins and br wins a tie: "gzip, deflate, br" gives br, while 0.8 against
    // 0.5 gives gzip. `*` stands for codings not named, so "br;q=0, *" leaves gzip. A weight that
    // is no number or is above 1 counts as a refusal, which is why the row with `nonsense` and 2
    // gets the plain file.
    const Case cases[] = {
        {nullptr, "", plain},
        {"br", "br", PageFixture::kWasmBr},
        {"gzip", "gzip", PageFixture::kWasmGz},
        {"gzip, deflate, br", "br", PageFixture::kWasmBr},
        {"br;q=0, gzip", "gzip", PageFixture::kWasmGz},
        {"br; q=0.0, gzip;q=0", "", plain},
        {"gzip;q=0.8, br;q=0.5", "gzip", PageFixture::kWasmGz},
        {"gzip;q=0.5, br;q=0.5", "br", PageFixture::kWasmBr},
        {"*", "br", PageFixture::kWasmBr},
        {"*;q=0", "", plain},
        {"br;q=0, *", "gzip", PageFixture::kWasmGz},
        {"identity", "", plain},
        {"deflate", "", plain},
        {"BR", "br", PageFixture::kWasmBr},
        {"x-gzip", "gzip", PageFixture::kWasmGz},
        {"br;q=nonsense, gzip;q=2", "", plain},
        {"", "", plain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accept ? c.accept : "(no Accept-Encoding)");
        const auto r = get(running.port(), "/game.wasm",
                           c.accept ? fmt::format("Accept-Encoding: {}\r\n", c.accept) : std::string());
        // A refused or unknown coding is never an error: the plain file is sent with 200 and no
        // Content-Encoding.
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.header("Content-Encoding"), c.encoding);
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(r.header("Content-Type"), "application/wasm");
        EXPECT_NE(varies(r).find("Accept-Encoding"), std::string::npos);
    }
    // A file with one copy, and one with none.
    const auto index = get(running.port(), "/index.html", "Accept-Encoding: gzip, br\r\n");
    EXPECT_EQ(index.header("Content-Encoding"), "br");
    EXPECT_EQ(index.body, "index-br");
    // index.html has only a br copy, so a client that takes just gzip gets the plain file.
    EXPECT_EQ(get(running.port(), "/index.html", "Accept-Encoding: gzip\r\n").body, PageFixture::kIndex);
    const auto icon = get(running.port(), "/icons/icon-192.png", "Accept-Encoding: gzip, br\r\n");
    EXPECT_EQ(icon.header("Content-Encoding"), "");
    EXPECT_EQ(icon.body, "\x89PNG icon");
    // The icon has no copies at all, yet its answer must still name the header.
    EXPECT_NE(varies(icon).find("Accept-Encoding"), std::string::npos);
}

TEST(WebRootTest, HeadHasTheLengthOfTheGetAndNoBody) {
    PageFixture page;
    RunningServer running(withPage(page), noReplayExpected());
    auto client = running.client();
    client.set_keep_alive(true);
    // Keeps httplib from decoding by itself, so that what is checked is what was sent.
    client.set_decompress(false);
    struct Case {
        std::string target;
        const char* accept;
        int status;
        std::size_t length;
    };
    // The lengths are those a GET would have: 16 for the plain .wasm, the copy's own size when br
    // is chosen. `/v1/daily` answers GET but not HEAD, so there it is the length of the JSON
    // error.
    const Case cases[] = {
        {"/game.wasm", "identity", 200, 16},
        {"/game.wasm", "br", 200, PageFixture::kWasmBr.size()},
        {fmt::format("/watch/{}", kRunId), "identity", 200, PageFixture::kIndex.size()},
        {"/nope", "identity", 404,
         json{{"error", "not_found"}, {"message", "no such endpoint"}}.dump().size()},
        {"/v1/daily", "identity", 404,
         json{{"error", "not_found"}, {"message", "no such endpoint"}}.dump().size()},
    };
    // On one connection: a body sent after a HEAD would be read as the next answer.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const auto head = client.Head(c.target.c_str(), {{"Accept-Encoding", c.accept}});
        ASSERT_TRUE(head);
        EXPECT_EQ(head->status, c.status);
        EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(c.length));
        EXPECT_TRUE(head->body.empty());
        // The GET on the same connection is what shows a stray body, since its bytes would come
        // first.
        const auto daily = client.Get("/v1/daily");
        ASSERT_TRUE(daily);
        EXPECT_EQ(daily->status, 200);
        EXPECT_EQ(json::parse(daily->body)["board"].get<std::string>().substr(0, 6), "daily-");
    }
    // Only the two requests for /game.wasm count here; the run link has its own route and the 404s
    // another status.
    EXPECT_EQ(running.server().metrics().requests("web", 200), 2u);
}

TEST(WebRootTest, IfNoneMatchWithTheSentEtagIsAnsweredNotModified) {
    PageFixture page;
    RunningServer running(withPage(page), noReplayExpected());
    const int port = running.port();
    const std::string br = get(port, "/game.wasm", "Accept-Encoding: br\r\n").header("ETag");
    const std::string gzip = get(port, "/game.wasm", "Accept-Encoding: gzip\r\n").header("ETag");
    const std::string plain = get(port, "/game.wasm").header("ETag");
    // Thirty-two characters and the two quotes around them.
    ASSERT_EQ(br.size(), 34u);
    EXPECT_EQ(br.front(), '"');
    // Each form needs its own tag. With a shared one, a client holding the br bytes could be told
    // that they are still right when the gzip form was meant.
    EXPECT_NE(br, gzip);
    EXPECT_NE(br, plain);
    EXPECT_NE(gzip, plain);
    struct Case {
        std::string ifNoneMatch;
        const char* accept;
        int status;
    };
    // The comparison ignores the weak mark `W/`, looks through a whole list and lets `*` match any
    // tag. A tag of another form does not match, nor does one cut short: the last row is the first
    // 20 characters, opening quote included, closed again.
    const Case cases[] = {
        {br, "br", 304},   {"W/" + br, "br", 304},   {"\"other\", " + br, "br", 304},
        {"*", "br", 304},  {plain, "identity", 304}, {br, "gzip", 200}, // another form is sent: its own tag
        {gzip, "br", 200}, {"\"other\"", "br", 200}, {br.substr(0, 20) + "\"", "br", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ifNoneMatch + " / " + c.accept);
        const auto r =
            get(port, "/game.wasm",
                fmt::format("Accept-Encoding: {}\r\nIf-None-Match: {}\r\n", c.accept, c.ifNoneMatch));
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(r.header("ETag").empty());
        EXPECT_NE(varies(r).find("Accept-Encoding"), std::string::npos);
        if (c.status == 304) {
            EXPECT_TRUE(r.body.empty());
            // A 304 has no body and gives no length, but it still names the type.
            EXPECT_EQ(r.header("Content-Length"), "");
            EXPECT_EQ(r.header("Content-Type"), "application/wasm");
        } else {
            EXPECT_FALSE(r.body.empty());
        }
    }
    // The run link's page too; a 304 leaves the connection in step.
    RawHttp c(port);
    const std::string link = fmt::format("/watch/{}", kRunId);
    ASSERT_TRUE(c.send(RawHttp::get(link)));
    const auto first = c.read();
    ASSERT_TRUE(first);
    // Both requests leave in one write. If the 304 had a body, or announced one, the second read
    // would not find the answer to `/v1/daily`.
    ASSERT_TRUE(c.send(RawHttp::get(link, "If-None-Match: " + first->header("ETag") + "\r\n") +
                       RawHttp::get("/v1/daily")));
    const auto again = c.read();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    const auto daily = c.read();
    ASSERT_TRUE(daily);
    EXPECT_EQ(daily->status, 200);
}

// With the option off there is no page object at all, and a run link is not even counted under
// `watch`.
TEST(WebRootTest, WithoutTheOptionRunLinksAreUnknownAsBefore) {
    RunningServer running(RunningServer::testOptions(), noReplayExpected());
    for (const std::string& target :
         {fmt::format("/watch/{}", kRunId), std::string("/"), std::string("/index.html")}) {
        SCOPED_TRACE(target);
        const auto r = get(running.port(), target, "Accept-Encoding: br\r\n");
        EXPECT_EQ(r.status, 404);
        EXPECT_EQ(json::parse(r.body)["error"], "not_found");
        EXPECT_EQ(r.header("Content-Encoding"), "");
    }
    EXPECT_EQ(running.server().web(), nullptr);
    EXPECT_EQ(running.server().metrics().requests("watch", 404), 0u);
}

TEST(WebRootTest, TheApiAndProbesBesideThePageAreUnchanged) {
    PageFixture page;
    RunningServer running(withPage(page), noReplayExpected());
    auto client = running.client();
    const auto player = makePlayer(client, "Beside");
    EXPECT_TRUE(player["token"].is_string());
    // None of these may be taken for a file of the page or sent compressed, even though the page
    // is served from `/`.
    for (const char* target : {"/livez", "/readyz", "/v1/daily", "/v1/weekly", "/v1/boards/colours"}) {
        SCOPED_TRACE(target);
        const auto r = client.Get(target);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
        EXPECT_FALSE(r->has_header("Content-Encoding"));
    }
    // The id that gives a page under `/watch/` is still looked up as a run here, and there is
    // none.
    const auto run = client.Get(fmt::format("/v1/runs/{}", kRunId).c_str());
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status, 404);
    EXPECT_EQ(json::parse(run->body)["error"], "not_found");
    const auto metrics = client.Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->get_header_value("Content-Type"), "text/plain; version=0.0.4");
}

TEST(WebRootTest, ThePagesFilesHaveABucketOfTheirOwnAndTheConnectionCaps) {
    PageFixture page;
    auto options = withPage(page);
    // Room for four requests, refilled so slowly that no fifth comes free while the test runs.
    options.perAddress = {0.01, 4.0};
    options.maxConnectionsPerAddress = 1;
    RunningServer running(options, noReplayExpected());
    const int port = running.port();
    {
        // Past the per-address cap: refused as the API's requests are.
        RawHttp first(port);
        // `first` sends nothing, but while it is open it uses up the single connection the address
        // may have.
        RawHttp second(port);
        ASSERT_TRUE(second.send(RawHttp::get("/index.html")));
        const auto r = second.read();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 503);
        EXPECT_EQ(json::parse(r->body)["error"], "busy");
    }
    // The server notices closed connections in its own time. Connecting before it has would run
    // into the cap again.
    ASSERT_TRUE(running.server().http().waitUntilFewer(1, 5s));
    RawHttp c(port);
    // All on one connection, as a second would be over the cap. A missing answer shows as status
    // 0.
    const auto next = [&](const std::string& target) {
        EXPECT_TRUE(c.send(RawHttp::get(target)));
        auto r = c.read();
        return r ? r->status : 0;
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(next("/game.wasm"), 200) << i;
    }
    // Run links and files draw on the same bucket, so the four .wasm requests have left nothing
    // for the page.
    EXPECT_EQ(next(fmt::format("/watch/{}", kRunId)), 429);
    // The API's requests from the same address still have all of theirs.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(next("/v1/daily"), 200) << i;
    }
    EXPECT_EQ(next("/v1/daily"), 429);
    EXPECT_EQ(running.server().metrics().requests("watch", 429), 1u);
}

TEST(WebRootTest, TheAccessLogNamesTheRoutes) {
    PageFixture page;
    // The process id keeps test runs side by side from sharing a log, and one left over from
    // before is removed so that its lines are not counted.
    const auto file = fs::temp_directory_path() / fmt::format("glintway-web-access-{}.log", ::getpid());
    fs::remove(file);
    {
        auto options = withPage(page);
        options.accessLog = file.string();
        RunningServer running(options, noReplayExpected());
        (void)get(running.port(), fmt::format("/watch/{}", kRunId));
        (void)get(running.port(), "/game.wasm", "Accept-Encoding: br\r\n");
        (void)get(running.port(), "/.hidden");
        // Stopped before the log is read, so that all three lines are in the file.
        running.stop();
    }
    std::ifstream in(file);
    std::vector<json> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(json::parse(line));
    }
    fs::remove(file);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["route"], "watch");
    EXPECT_EQ(lines[0]["status"], 200);
    EXPECT_EQ(lines[1]["route"], "web");
    // The size of the copy that was sent, 12 bytes, and not the 16 of the plain file.
    EXPECT_EQ(lines[1]["bytes"], PageFixture::kWasmBr.size());
    EXPECT_EQ(lines[2]["route"], "other");
    EXPECT_EQ(lines[2]["status"], 404);
}

TEST(WebRootTest, ALargeFileReachesAReaderSlowerThanTheWriteTimeout) {
    PageFixture page;
    // Far more than the kernel's buffers take at once (the reader's is kept small).
    std::string big(12 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) {
        // The top byte of a 32-bit multiplication, which scatters the values: 0, 9E, 3C for the
        // first three. A block lost, repeated or out of place would show in the comparison, which
        // it would not in a file of zeros.
        big[i] = static_cast<char>(i * 2654435761u >> 24);
    }
    page.write("big.data", big);
    auto options = withPage(page);
    options.writeTimeoutSeconds = 1;
    RunningServer running(options, noReplayExpected());
    RawHttp c(running.port());
    const int small = 16 * 1024;
    // Set before the request goes out, so that most of the file has to wait on the server's side
    // while the reader sleeps.
    ASSERT_EQ(::setsockopt(c.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    ASSERT_TRUE(c.send(RawHttp::get("/big.data")));
    // A reader that takes its time (a phone on a slow link) past --write-timeout.
    std::this_thread::sleep_for(2500ms);
    // The pause was already more than twice the write timeout of 1 s. The connection must have
    // been kept because the reader was slow and not gone.
    const auto r = c.read(30s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body.size(), big.size());
    // Compared inside EXPECT_TRUE so that a failure does not print 12 MiB.
    EXPECT_TRUE(r->body == big);
}

TEST(WebRootTest, TheFolderIsReadOnceAndCheckedAtStart) {
    PageFixture page;
    {
        const WebRoot web(page.dir());
        // index, js, data, manifest, wasm, icon, css.
        EXPECT_EQ(web.files(), 7u);
        const auto* wasm = web.find("/game.wasm");
        ASSERT_NE(wasm, nullptr);
        EXPECT_TRUE(wasm->br && wasm->gzip);
        // The same object and not an equal one: `/` and the run links share the one index.html in
        // memory.
        EXPECT_EQ(web.find("/"), &web.page());
        for (const char* never : {"/.hidden", "/link.html", "/linked/x.png", "/v1/daily.json",
                                  "/watch/index.html", "/notes.xyz", "/lone.js", "/game.wasm.gz"}) {
            EXPECT_EQ(web.find(never), nullptr) << never;
        }
        // Changed on disk after the start: what was read is what is served.
        page.write("game.wasm", "changed");
        EXPECT_EQ(*wasm->plain.bytes, std::string(PageFixture::kWasm));
    }
    // A copy older than its file is left out (the file was rebuilt since);
    // one of its second is not (brotli gives its copy the time cut to the second).
    const auto built = fs::last_write_time(page.dir() / "game.wasm") + 500ms;
    // The times are set by hand because the write above made the file newer than both copies. With
    // the file at 10.7 s, the br copy is at 9.7 and the gzip copy at 10.0: cut to the second, 9 is
    // older than 10 and is dropped, while 10 equals 10 and stays.
    fs::last_write_time(page.dir() / "game.wasm", built);
    fs::last_write_time(page.dir() / "game.wasm.br", built - 1s);
    fs::last_write_time(page.dir() / "game.wasm.gz", std::chrono::floor<std::chrono::seconds>(built));
    {
        const WebRoot web(page.dir());
        const auto* wasm = web.find("/game.wasm");
        ASSERT_NE(wasm, nullptr);
        EXPECT_FALSE(wasm->br);
        EXPECT_TRUE(wasm->gzip);
    }
    // No page, no folder: the server does not start.
    fs::remove(page.dir() / "index.html");
    EXPECT_THROW(WebRoot{page.dir()}, std::runtime_error);
    // A file where a folder is expected, then a path that does not exist. The case before them is
    // a folder without an index.html.
    EXPECT_THROW(WebRoot{page.dir() / "icons" / "icon-192.png"}, std::runtime_error);
    EXPECT_THROW(WebRoot{page.dir() / "missing"}, std::runtime_error);
    auto options = withPage(page);
    // Placed inside the fixture's folder, so the test can see whether the server created it, and
    // so that it is cleared away with the rest.
    options.db = (page.root() / "leaderboard.db").string();
    EXPECT_THROW(LeaderboardServer(options, noReplayExpected()), std::runtime_error);
    EXPECT_FALSE(fs::exists(options.db)) << "the page is checked before the store is opened";
}

TEST(WebRootTest, TheOptionNamesTheFolder) {
    EXPECT_EQ(ServerOptions::parse({"--web-root", "build-web/site"}).webRoot, "build-web/site");
    // `--web` is a shortened `--web-root`, and the value may follow `=` as well as a space.
    EXPECT_EQ(ServerOptions::parse({"--web=/srv/site"}).webRoot, "/srv/site");
    EXPECT_FALSE(ServerOptions::parse({}).webRoot);
    // An empty value is refused with a message that says what belongs there, instead of being
    // taken as no option or as the current folder.
    try {
        (void)ServerOptions::parse({"--web-root="});
        ADD_FAILURE() << "an empty folder was taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "--web-root takes the folder of the built page (build-web/site)");
    }
    EXPECT_NE(ServerOptions::usage().find("--web-root DIR"), std::string::npos);
}

TEST(WebRootTest, AcceptEncodingAndIfNoneMatchAreReadAsTheStandardSays) {
    struct Quality {
        const char* header;
        const char* coding;
        double q;
    };
    // A weight may run from 0 to 1 with at most three decimals: 1.000 is fine, while 1.5, 0.1234
    // and an empty one count as 0. Names and the `q` ignore case and the spaces around them. An
    // entry of its own beats `*`, and a coding that is not mentioned gets 0.
    for (const auto& c : {Quality{"br", "br", 1.0}, Quality{"gzip;q=0.3", "gzip", 0.3},
                          Quality{" gzip ; q=0.25 , br", "gzip", 0.25}, Quality{"GZIP;Q=0.5", "gzip", 0.5},
                          Quality{"gzip;q=1.000", "gzip", 1.0}, Quality{"gzip;q=1.5", "gzip", 0.0},
                          Quality{"gzip;q=0.1234", "gzip", 0.0}, Quality{"gzip;q=", "gzip", 0.0},
                          Quality{"*;q=0.2", "br", 0.2}, Quality{"br;q=0, *", "br", 0.0},
                          Quality{"brotli", "br", 0.0}, Quality{",,,", "br", 0.0}}) {
        EXPECT_DOUBLE_EQ(WebRoot::quality(c.header, c.coding), c.q) << c.header << " / " << c.coding;
    }
    EXPECT_TRUE(WebRoot::matches(R"("a", W/"b")", R"("b")"));
    EXPECT_TRUE(WebRoot::matches(" * ", R"("b")"));
    // Tags are compared whole: "ab" ends in b but is another tag.
    EXPECT_FALSE(WebRoot::matches(R"("ab")", R"("b")"));
    EXPECT_FALSE(WebRoot::matches("", R"("b")"));
}

} // namespace
} // namespace glintway::server::test
