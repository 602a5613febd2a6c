// What the leaderboard reads from a client before anything touches its
// store: the JSON bodies, the bearer header, ids and numbers in paths and
// queries, board names, and the run record inside a submission. Each reader
// must refuse bad input with a value (never crash, hang or leak), and what it
// accepts must hold its rules:
// - a name passes the rule again unchanged and has 1 to 15 characters;
// - a decoded record encodes to a text that decodes to the same record;
// - an accepted id, token or board is of its exact form;
// - a page cursor that is read is written back to the same text's value.
//
// Layout: the first byte picks nothing; the input is given to every reader.

#include "contract/BoardName.hpp"
#include "contract/Identifiers.hpp"
#include "contract/RunRecord.hpp"
#include "server/ApiRequest.hpp"
#include "server/PlayerName.hpp"

#include <utf8cpp/utf8.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace glintway;
using namespace glintway::server;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "server_request invariant broken: %s\n", what);
        std::abort();
    }
}

void record(std::string_view text) {
    const Result<RunRecord> r = RunRecord::fromText(text);
    if (!r) {
        check(!r.error().code.empty(), "every refusal has a name");
        return;
    }
    const std::string again = r->toText().value();
    check(RunRecord::fromText(again).value() == *r, "a decoded record survives its own text form");
    check(again.size() <= RunRecord::kMaxBytes * 4 / 3 + 4, "a record's text is bounded");
}

void name(std::string_view raw) {
    const auto stored = PlayerName::check(raw);
    if (stored) {
        check(PlayerName::check(*stored) == stored, "a stored name passes again unchanged");
        const auto n = utf8::distance(stored->begin(), stored->end());
        check(n >= 1 && n <= static_cast<long>(PlayerName::kMaxCharacters), "a name has 1 to 15 characters");
        check(stored->find_first_of("'\";`$|&<>\\") == std::string::npos, "no quoting characters in a name");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const auto submission = ApiRequest::submission(input);
    if (submission) {
        record(submission->record);
        if (const auto board = BoardName::parse(submission->board)) {
            check(board->text() == submission->board, "a board is named by its own text");
        }
    } else {
        const auto& e = submission.error();
        check(e.status() >= 400 && e.status() < 500 && !e.reason().empty(),
              "a refusal is a 4xx with a reason");
        check(!e.json().empty(), "a refusal has a JSON body");
    }

    const auto renamed = ApiRequest::name(input);
    if (renamed) {
        name(*renamed);
    }
    name(input);
    record(input);

    if (const auto token = ApiRequest::bearerToken(input)) {
        check(token->size() == 43, "a token has 43 characters");
    }
    if (Identifiers::isId(input)) {
        check(input.size() == 36, "an id is a UUID");
    }
    const auto n = ApiRequest::count(input, "n", 5, 0, 50);
    if (n) {
        check(*n >= 0 && *n <= 50, "a count is within its range");
    }
    if (const auto ids = ApiRequest::ids(input, 100)) {
        check(!ids->empty() && ids->size() <= 100, "a list of ids has 1 to 100 of them");
        for (const auto& id : *ids) {
            check(Identifiers::isId(id), "every id of a list is an id");
        }
    }
    if (const auto cursor = ApiRequest::cursor(input)) {
        check(*cursor >= 0, "a cursor is a key of a board");
        check(ApiRequest::cursor(ApiRequest::cursorText(*cursor)).value() == *cursor,
              "a cursor survives its text");
    }
    if (const auto board = BoardName::parse(input)) {
        check(board->text() == input, "a board is named by its own text");
    }
    return 0;
}
