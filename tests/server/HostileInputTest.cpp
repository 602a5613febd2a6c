// What a hostile or broken client may send: every request gets a 4xx JSON
// error with its reason, and nothing in the database changes.
#include "RunningServer.hpp"
#include "contract/Base64Url.hpp"

#include "contract/BoardName.hpp"
#include "server/Crypto.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace glintway::server::test {
namespace {

using nlohmann::json;

// Equal arguments give equal records, which is why one good record can be built twice below, once
// as text and once as bytes to damage. The default seed 42 is a plain number, not taken from any
// day, so a colours record made here also serves as the run with the wrong seed for a daily board.
RunRecord sampleRecord(RunRecord::Mode mode = RunRecord::Mode::colours, std::uint64_t seed = 42) {
    RunRecord r;
    r.gameVersion = "1.0.0";
    r.mode = mode;
    r.seed = seed;
    r.inputs = {{120, RunRecord::InputKind::press}, {300, RunRecord::InputKind::key}};
    r.score = 3;
    r.steps = 900;
    return r;
}

// Everything the database holds, as text: compared before and after.
std::string snapshot(const std::string& file) {
    // The file is read through a second, read-only connection of its own, so taking a snapshot
    // cannot change what it compares.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and that handle still has to
        // be closed. Closing a null one does nothing.
        sqlite3_close(db);
        return "unreadable";
    }
    std::string out;
    for (const char* table : {"players", "runs", "board_entries", "board_scores"}) {
        sqlite3_stmt* s = nullptr;
        // Sorting by the first two columns keeps the text from depending on the order in which
        // rows happen to be stored. A table name cannot be bound as a parameter, so it is
        // formatted in, and it comes only from the literal list above.
        sqlite3_prepare_v2(db, fmt::format("SELECT * FROM {} ORDER BY 1, 2", table).c_str(), -1, &s, nullptr);
        out += table;
        out += ":";
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                const auto* t = sqlite3_column_text(s, i);
                // SQLite gives a null pointer for an SQL NULL, and appending that to a string
                // would be undefined. The text belongs to the statement and lasts only until the
                // next step, so it is copied at once.
                out += t != nullptr ? reinterpret_cast<const char*>(t) : "null";
                out += "|";
            }
            out += "\n";
        }
        // Each statement is finalized before the connection goes, because sqlite3_close refuses to
        // close while one is still open.
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

// One request with the answer it must get. Path and body are strings because some rows build them
// at run time, while the labels and reasons are literals.
struct Case {
    const char* what;
    const char* method;
    std::string path;
    std::string body;
    enum class Auth { none, good, unknown, malformed, basic } auth = Auth::none;
    int status;
    const char* reason;
};

// All rows go to one server and one database, so a trace left by any row shows in the single
// comparison at the end. That comparison tells that something changed, not which row did it; the
// status and reason checks in the loop name their row.
TEST(HostileInputTest, EveryBadRequestGetsAJsonErrorAndChangesNothing) {
    RunningServer running(RunningServer::testOptions(), noReplayExpected());
    auto client = running.client();
    const auto player = makePlayer(client, "Target");
    const std::string token = player["token"];

    const std::string good = sampleRecord().toText().value();
    auto bytes = sampleRecord().encode().value();
    // XOR with a non-zero mask is sure to change the byte, and the length stays the same. Encoded
    // again, the text is still valid base64, so the refusal has to come from the record's content
    // and not from its coding.
    bytes[bytes.size() / 2] ^= 0x5a;
    const std::string damagedText = Base64Url::encode(bytes);
    const std::string today = BoardName::dateOf(fixedDay());
    const std::string tomorrow = BoardName::dateOf(fixedDay() + std::chrono::days{1});
    // Building the body with the JSON library escapes whatever the strings hold, so a hostile
    // board or record arrives as a proper value in well-formed JSON.
    auto runBody = [](const std::string& board, const std::string& record) {
        return json{{"board", board}, {"record", record}}.dump();
    };
    // A name such as Bob, new line, Alice is escaped here, so the JSON is good and the answer must
    // be bad_name, not bad_request. Two rows cannot use this helper and spell their body out:
    // dump() throws on bytes that are not UTF-8, and a NUL in a literal would end the string
    // early.
    auto nameBody = [](const std::string& name) {
        return json{{"name", name}}.dump();
    };
    using A = Case::Auth;

    // Neighbouring rows often differ in one point that changes the answer. A lower-case run id
    // that nobody has is 404, while the same id in upper case is 400. Around a non-id is 400, but
    // around Target is 404, since that player has no accepted run on the board. The offset of
    // twenty nines is about 1e20, above the 1.8e19 that 64 unsigned bits can hold, so it must be
    // refused and not wrapped.
    const std::vector<Case> cases{
        {"not JSON", "POST", "/v1/players", "name=Bob", A::none, 400, "bad_request"},
        {"truncated JSON", "POST", "/v1/players", R"({"name": "Bob")", A::none, 400, "bad_request"},
        {"a JSON array", "POST", "/v1/players", R"(["Bob"])", A::none, 400, "bad_request"},
        {"no name", "POST", "/v1/players", R"({"nom": "Bob"})", A::none, 400, "bad_request"},
        {"a number for a name", "POST", "/v1/players", R"({"name": 7})", A::none, 400, "bad_request"},
        {"bytes that are no UTF-8", "POST", "/v1/players", "{\"name\": \"B\xff\xfe\"}", A::none, 400,
         "bad_request"},
        {"an empty name", "POST", "/v1/players", nameBody("   "), A::none, 400, "bad_name"},
        {"16 characters", "POST", "/v1/players", nameBody("abcdefghijklmnop"), A::none, 400, "bad_name"},
        {"SQL in a name", "POST", "/v1/players", nameBody("x');DROP TABLE"), A::none, 400, "bad_name"},
        {"a quote", "POST", "/v1/players", nameBody("O'Hara"), A::none, 400, "bad_name"},
        {"shell in a name", "POST", "/v1/players", nameBody("$(reboot)"), A::none, 400, "bad_name"},
        {"backticks", "POST", "/v1/players", nameBody("`id`"), A::none, 400, "bad_name"},
        {"a pipe", "POST", "/v1/players", nameBody("a|b>c"), A::none, 400, "bad_name"},
        {"a control character", "POST", "/v1/players", nameBody("Bob\x07"), A::none, 400, "bad_name"},
        {"a NUL", "POST", "/v1/players", R"({"name": "Bo\u0000b"})", A::none, 400, "bad_name"},
        {"a new line", "POST", "/v1/players", nameBody("Bob\nAlice"), A::none, 400, "bad_name"},
        {"a direction override", "POST", "/v1/players", nameBody("\u202Eevil"), A::none, 400, "bad_name"},
        {"oversized body", "POST", "/v1/players", std::string(200 * 1024, ' '), A::none, 413, "too_large"},
        {"rename without a token", "PUT", "/v1/players/me", nameBody("Bob"), A::none, 401, "unauthorized"},
        {"rename with an unknown token", "PUT", "/v1/players/me", nameBody("Bob"), A::unknown, 401,
         "unauthorized"},
        {"rename to SQL", "PUT", "/v1/players/me", nameBody("1;DELETE FROM"), A::good, 400, "bad_name"},
        {"run without a token", "POST", "/v1/runs", runBody("colours", good), A::none, 401, "unauthorized"},
        {"run with an unknown token", "POST", "/v1/runs", runBody("colours", good), A::unknown, 401,
         "unauthorized"},
        {"run with a malformed token", "POST", "/v1/runs", runBody("colours", good), A::malformed, 401,
         "unauthorized"},
        {"run with basic auth", "POST", "/v1/runs", runBody("colours", good), A::basic, 401, "unauthorized"},
        {"run: not JSON", "POST", "/v1/runs", "board=colours", A::good, 400, "bad_request"},
        {"run: no record", "POST", "/v1/runs", R"({"board": "colours"})", A::good, 400, "bad_request"},
        {"run: bad base64", "POST", "/v1/runs", runBody("colours", "!!not*base64!!"), A::good, 400,
         "bad_record"},
        {"run: truncated record", "POST", "/v1/runs", runBody("colours", good.substr(0, good.size() / 2)),
         A::good, 400, "bad_record"},
        {"run: damaged record", "POST", "/v1/runs", runBody("colours", damagedText), A::good, 400,
         "bad_record"},
        {"run: record too large", "POST", "/v1/runs", runBody("colours", std::string(90 * 1024, 'A')),
         A::good, 413, "too_large"},
        {"run: unknown board", "POST", "/v1/runs", runBody("../../etc/passwd", good), A::good, 422,
         "wrong_board"},
        {"run: shapes run on colours", "POST", "/v1/runs",
         runBody("colours", sampleRecord(RunRecord::Mode::shapes).toText().value()), A::good, 422,
         "wrong_board"},
        {"run: colours run on shapes", "POST", "/v1/runs", runBody("shapes", good), A::good, 422,
         "wrong_board"},
        {"run: wrong daily seed", "POST", "/v1/runs", runBody("daily-" + today, good), A::good, 422,
         "wrong_board"},
        {"run: tomorrow's board", "POST", "/v1/runs", runBody("daily-" + tomorrow, good), A::good, 422,
         "wrong_board"},
        {"run: an old daily board", "POST", "/v1/runs", runBody("daily-2020-01-01", good), A::good, 422,
         "wrong_board"},
        {"path tricks in a run id", "GET", "/v1/runs/..%2F..%2Fetc%2Fpasswd", "", A::none, 404, "not_found"},
        {"SQL in a run id", "GET", "/v1/runs/1%27%20OR%20%271%27%3D%271", "", A::none, 400, "bad_request"},
        {"an upper-case run id", "GET", "/v1/runs/0F8FAD5B-D9CB-469F-A165-70867728950E", "", A::none, 400,
         "bad_request"},
        {"an unknown run", "GET", "/v1/runs/0f8fad5b-d9cb-469f-a165-70867728950e", "", A::none, 404,
         "not_found"},
        {"a NUL in a board", "GET", "/v1/boards/colours%00", "", A::none, 404, "not_found"},
        {"a dotted board", "GET", "/v1/boards/..", "", A::none, 404, "not_found"},
        {"a board that is no date", "GET", "/v1/boards/daily-2030-02-30", "", A::none, 404, "not_found"},
        {"a limit that is no number", "GET", "/v1/boards/colours?limit=ten", "", A::none, 400, "bad_request"},
        {"a limit too high", "GET", "/v1/boards/colours?limit=100000", "", A::none, 400, "bad_request"},
        {"a negative offset", "GET", "/v1/boards/colours?offset=-1", "", A::none, 400, "bad_request"},
        {"an offset past 64 bits", "GET", "/v1/boards/colours?offset=99999999999999999999", "", A::none, 400,
         "bad_request"},
        {"around a non-id", "GET", "/v1/boards/colours/around/%27%3B--", "", A::none, 400, "bad_request"},
        {"around no one", "GET", "/v1/boards/colours/around/" + std::string(player["player_id"]), "", A::none,
         404, "not_found"},
        {"an unknown endpoint", "GET", "/v1/../admin", "", A::none, 404, "not_found"},
        {"a wrong method", "DELETE", "/v1/runs", "", A::good, 404, "not_found"},
    };

    // Taken after the player is made, so that the player's own row is part of both snapshots.
    const std::string before = snapshot(running.dbFile());
    for (const auto& c : cases) {
        httplib::Headers headers;
        // Only the good token was issued by this server. The unknown, malformed and basic kinds
        // must all end in 401, and none leaves the headers empty.
        switch (c.auth) {
        case A::good:
            headers = bearer(token);
            break;
        case A::unknown:
            headers = bearer(std::string(43, 'A'));
            break;
        case A::malformed:
            headers = bearer("'; DROP TABLE players; --");
            break;
        case A::basic:
            headers = {{"Authorization", "Basic dXNlcjpwYXNz"}};
            break;
        case A::none:
            break;
        }
        // A std::string makes the comparisons below look at the characters; comparing the const
        // char* would compare addresses.
        const std::string m = c.method;
        auto res = m == "GET"    ? client.Get(c.path.c_str(), headers)
                   : m == "POST" ? client.Post(c.path.c_str(), headers, c.body, "application/json")
                   : m == "PUT"  ? client.Put(c.path.c_str(), headers, c.body, "application/json")
                                 : client.Delete(c.path.c_str(), headers);
        // Without an answer there is no response to look into, so the test stops here instead of
        // reading through an empty result.
        ASSERT_TRUE(res) << c.what << ": no answer";
        EXPECT_EQ(res->status, c.status) << c.what << ": " << res->body;
        // The last argument turns exceptions off: text that does not parse gives a discarded
        // value, which is no object and fails the next check with the body printed.
        const auto body = json::parse(res->body, nullptr, false);
        ASSERT_TRUE(body.is_object()) << c.what << ": not JSON: " << res->body;
        // value() throws on anything but an object, so this relies on the assertion above. The
        // reason is compared exactly, while the message need only be there, which leaves its
        // wording free.
        EXPECT_EQ(body.value("error", ""), c.reason) << c.what << ": " << res->body;
        EXPECT_FALSE(body.value("message", "").empty()) << c.what;
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json") << c.what;
    }
    // Compared before the rename that follows, since that one is meant to change the database.
    EXPECT_EQ(snapshot(running.dbFile()), before);
    // The player is untouched and still works.
    const auto renamed =
        client.Put("/v1/players/me", bearer(token), nameBody("Still Me"), "application/json");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->status, 200);
}

// The read timeout is set to one second and the stalled request is timed from the client's side,
// through a raw socket because an HTTP client would send the whole request.
TEST(HostileInputTest, ASlowClientIsCutOffByTheReadTimeout) {
    auto options = RunningServer::testOptions();
    options.readTimeoutSeconds = 1;
    options.keepAliveSeconds = 1;
    RunningServer running(options, noReplayExpected());
    httplib::Client probe("127.0.0.1", running.port());

    // A request line and then nothing: the server must not wait for ever.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Port and address go into the structure in network byte order.
    a.sin_port = htons(static_cast<std::uint16_t>(running.port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // The head is complete and promises 100 bytes, but only four of the body follow, so the server
    // is left waiting for the other 96.
    const std::string partial = "POST /v1/players HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"na";
    ASSERT_EQ(::send(fd, partial.data(), partial.size(), 0), static_cast<ssize_t>(partial.size()));
    // Should the server never let go, recv gives up after ten seconds. The wait then exceeds the
    // bound below and the test fails instead of hanging.
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const auto start = std::chrono::steady_clock::now();
    // Whatever comes first, an answer or the close, must come soon.
    char buf[512];
    (void)::recv(fd, buf, sizeof buf, 0);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(fd);
    // The one-second timeout leaves about three seconds of slack for a busy machine, and the bound
    // is still well below recv's own ten.
    EXPECT_LT(waited, 4.0) << "the server held a stalled connection";
    // Meanwhile others were served.
    const auto ok = probe.Get("/healthz");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
}

} // namespace
} // namespace glintway::server::test
