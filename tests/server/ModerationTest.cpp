// Every moderation command on both stores: what it changes on the boards
// and in the API, and its audit row; then `glintway-server admin` itself.
#include "FakeClock.hpp"
#include "PostgresCluster.hpp"
#include "RunningServer.hpp"
#include "TicketedPlayer.hpp"

#include "server/AdminTool.hpp"
#include "server/Moderation.hpp"
#include "verify/RunVerifier.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace glintway::server::test {
namespace {

using nlohmann::json;

// The cases drive a real server over HTTP and moderate it from the side, through a Moderation
// object working on the server's own store. The fixture builds the store named by the test's
// parameter, then the server, its client and the moderation on it. A test plays runs with play(),
// issues a command, and then looks for the effect in the public API and in the audit rows. Server
// and moderation share one fake clock, so game time passes without sleeping and audit times can be
// compared exactly. The last part runs the server's executable as a separate process on the same
// store and checks its output and exit codes.
class ModerationTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        auto options = RunningServer::testOptions();
        // Moderation is another process's work on the store: the server's
        // pages show it once they are read again (a second at most; here at once).
        options.pageCacheSeconds = 0;
        if (GetParam() == "postgres") {
            // The cluster has to exist before the server is built, because the options carry its
            // address.
            cluster_ = std::make_unique<PostgresCluster>();
            options.postgres = cluster_->url();
        }
        running_ =
            std::make_unique<RunningServer>(options, [](const RunRecord& r, const RunVerifier::Limits& l) {
                return RunVerifier::replay(r, l);
            });
        // The clock is replaced before the first request, so every ticket is dated by the fake
        // clock that play() moves on.
        running_->server().api().setClock(clock_.clock());
        client_ = std::make_unique<httplib::Client>(running_->client());
        moderation_ = std::make_unique<Moderation>(running_->server().store(), clock_.clock());
    }

    // Plays a run on a fresh ticket and sends it once its time has passed.
    json play(TicketedPlayer& p, const std::string& board, bool bot, std::uint64_t hand, int status) {
        const auto t = p.ticket(board);
        const RunRecord r = bot ? TicketedPlayer::botRun(t, 30, 12) : TicketedPlayer::fairRun(t, 25, 5, hand);
        // Moving the fake clock by the run's own length lets a run of any length be sent at once
        // in real time.
        clock_.advance(TicketedPlayer::gameTime(r));
        const auto res = p.send(board, r);
        EXPECT_TRUE(res);
        EXPECT_EQ(res->status, status) << res->body;
        return json::parse(res->body);
    }

    json board(const std::string& name) {
        return json::parse(client_->Get(fmt::format("/v1/boards/{}?limit=100", name))->body);
    }

    std::vector<std::string> commands() {
        std::vector<std::string> out;
        const auto rows = moderation_->audit(1000).value();
        // Rows come oldest first, so the result can be compared with the commands in the order
        // they were given. Reading the audit adds no row of its own.
        for (const auto& row : rows) {
            out.push_back(row.command);
        }
        return out;
    }

    // Members are destroyed in reverse order: the moderation goes before the server whose store it
    // was given, the server before its cluster, and the clock last. Keep this order when adding a
    // member.
    FakeClock clock_;
    std::unique_ptr<PostgresCluster> cluster_;
    std::unique_ptr<RunningServer> running_;
    std::unique_ptr<httplib::Client> client_;
    std::unique_ptr<Moderation> moderation_;
};

TEST_P(ModerationTest, AHeldRunIsListedWithItsMeasuresAndGoesOnItsBoardOnceApproved) {
    TicketedPlayer bot(*client_, "Bot");
    const auto held = play(bot, "colours", true, 0, 202);
    EXPECT_EQ(held["status"], "held");
    const std::string id = held["run_id"];
    // A held run is answered with 202 and stored, but it does not count on the board yet.
    EXPECT_EQ(board("colours")["of"], 0);

    // The process id keeps test processes that run at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("glintway-held-{}", ::getpid());
    const auto lines = moderation_->listHeld("morning round", dir.string());
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 1u);
    const std::string& line = lines->at(0);
    // With a start position of 0, rfind can match only at the beginning, so this is a starts-with
    // test.
    EXPECT_EQ(line.rfind(id + " colours player " + bot.id(), 0), 0u) << line;
    // Which rule holds it first depends on the ticket's track (its seed is
    // the server's); the measures are the autoplayer's on every track.
    for (const char* part :
         {"\"Bot\"", "held: ", "reaction ", "gap_min 4.2ms", "watch: glintway --replay "}) {
        EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;
    }
    // The record written for watching is the run.
    std::ifstream file(dir / (id + ".run"));
    std::string text;
    // The stream operator stops at white space, so this reads the whole record only as long as its
    // text holds none.
    file >> text;
    EXPECT_TRUE(RunVerifier::replay(RunRecord::fromText(text).value()).matches());
    std::filesystem::remove_all(dir);

    const auto approved = moderation_->approve(id, "looked at it: a tool-assisted demo, allowed");
    ASSERT_TRUE(approved) << approved.error().message;
    EXPECT_NE(approved->find("held -> listed"), std::string::npos);
    EXPECT_EQ(board("colours")["entries"].at(0)["run_id"], id);
    EXPECT_EQ(client_->Get(fmt::format("/v1/runs/{}", id))->status, 200);
    // Approval also takes the run off the held list. This second listing is a command too and
    // leaves an audit row, even with an empty reason.
    EXPECT_TRUE(moderation_->listHeld("", std::nullopt)->empty());

    const auto rows = moderation_->audit().value();
    // The three rows are the first listing, the approval and the empty listing just above.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].command, "list-held");
    EXPECT_EQ(rows[0].reason, "morning round");
    EXPECT_EQ(rows[1].command, "approve");
    EXPECT_EQ(rows[1].target, id);
    EXPECT_EQ(rows[1].reason, "looked at it: a tool-assisted demo, allowed");
    EXPECT_NE(rows[1].changed.find("held -> listed"), std::string::npos);
    // Exact equality holds because nothing has moved the fake clock since the approval.
    EXPECT_EQ(rows[1].atMs,
              std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now().time_since_epoch()).count());
}

TEST_P(ModerationTest, ARemovedRunLeavesItsBoardAndThePlayersLaterRunsAreHeld) {
    TicketedPlayer cheat(*client_, "Cheat");
    TicketedPlayer fair(*client_, "Fair");
    const auto first = play(cheat, "colours", false, 1, 200);
    (void)play(fair, "colours", false, 2, 200);
    ASSERT_TRUE(moderation_->remove(first["run_id"], "a copied run"));
    // Two players were listed and one run was removed, so the one entry left is the other
    // player's.
    EXPECT_EQ(board("colours")["of"], 1);
    EXPECT_EQ(board("colours")["entries"][0]["name"], "Fair");
    EXPECT_EQ(client_->Get(fmt::format("/v1/runs/{}", first["run_id"].get<std::string>()))->status, 404);
    // From now on the player's runs wait for a moderator, fair or not.
    const auto later = play(cheat, "colours", false, 3, 202);
    EXPECT_EQ(later["status"], "held");
    const auto lines = moderation_->listHeld("", std::nullopt);
    ASSERT_EQ(lines->size(), 1u);
    // The held line names the earlier removal as its cause, so a moderator can tell it from a run
    // held for its measures.
    EXPECT_NE(lines->at(0).find("earlier run(s) of the player removed"), std::string::npos) << lines->at(0);
    EXPECT_EQ(commands(), (std::vector<std::string>{"remove", "list-held"}));
}

TEST_P(ModerationTest, ABanHidesThePlayerAndRefusesTheirRunsUntilUnbanned) {
    TicketedPlayer p(*client_, "Banned");
    (void)play(p, "colours", false, 4, 200);
    (void)play(p, "shapes", false, 5, 200);
    const auto pending = p.ticket("colours"); // handed out before the ban
    ASSERT_TRUE(moderation_->ban(p.id(), "abuse"));
    EXPECT_EQ(board("colours")["of"], 0);
    EXPECT_EQ(board("shapes")["of"], 0);
    EXPECT_EQ(client_->Get(fmt::format("/v1/boards/colours/around/{}", p.id()))->status, 404);
    // The ticket dates from before the ban, so its absence cannot be the cause of the refusal. The
    // clock is not moved for this run either, and still the answer is the ban's.
    const auto refused = p.send("colours", TicketedPlayer::fairRun(pending, 12, 4));
    EXPECT_EQ(refused->status, 403);
    EXPECT_EQ(json::parse(refused->body)["error"], "banned");
    const auto ticket =
        client_->Post("/v1/tickets", bearer(p.token()), R"({"board": "colours"})", "application/json");
    EXPECT_EQ(ticket->status, 403);

    const auto unbanned = moderation_->unban(p.id(), "appeal upheld");
    ASSERT_TRUE(unbanned);
    // A ban hides entries without deleting them: the one on colours and the one on shapes both
    // return, which makes 2.
    EXPECT_NE(unbanned->find("2 entries"), std::string::npos);
    EXPECT_EQ(board("colours")["of"], 1);
    EXPECT_EQ(board("shapes")["of"], 1);
    EXPECT_EQ(commands(), (std::vector<std::string>{"ban", "unban"}));
}

TEST_P(ModerationTest, RenameResetEraseRevokeAndTheExports) {
    TicketedPlayer ann(*client_, "Ann");
    TicketedPlayer bob(*client_, "Rude Name");
    (void)play(ann, "colours", false, 6, 200);
    (void)play(bob, "colours", false, 7, 200);
    (void)play(bob, "shapes", false, 8, 200);

    ASSERT_TRUE(moderation_->rename(bob.id(), "Player 2", "offensive name"));
    // A refused rename changes nothing: the board read below must still show the name set just
    // before.
    EXPECT_FALSE(moderation_->rename(bob.id(), "O'Hara; --", "x"));
    EXPECT_EQ(moderation_->rename(bob.id(), "", "x").error().code, "bad_argument");
    json names = json::array();
    const json renamed = board("colours");
    // The order of the entries depends on the scores, so the new name is looked for anywhere on
    // the board.
    for (const auto& e : renamed["entries"]) {
        names.push_back(e["name"]);
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "Player 2"), names.end()) << names.dump();

    // The export comes before the reset, since the reset deletes the runs that the export has to
    // contain.
    const auto exported = moderation_->exportBoard("colours", "backup before the reset");
    ASSERT_TRUE(exported);
    EXPECT_EQ((*exported)["board"], "colours");
    EXPECT_EQ((*exported)["entries"].size(), 2u);
    ASSERT_EQ((*exported)["runs"].size(), 2u);
    EXPECT_EQ((*exported)["runs"][0]["status"], "listed");
    EXPECT_TRUE(RunRecord::fromText((*exported)["runs"][0]["record"].get<std::string>()).ok());
    EXPECT_FALSE((*exported)["runs"][0]["ticket"].get<std::string>().empty());

    ASSERT_TRUE(moderation_->resetBoard("colours", "season over"));
    EXPECT_EQ(board("colours")["of"], 0);
    // The reset is confined to its board: the run on shapes stays, and the player export and the
    // erasure below rely on it.
    EXPECT_EQ(board("shapes")["of"], 1);
    EXPECT_FALSE(moderation_->resetBoard("../etc", "x"));
    EXPECT_EQ(moderation_->resetBoard("colours-week-2027-W10", "x").error().code, "bad_argument")
        << "a week is reset with its board";

    const auto data = moderation_->exportPlayer(bob.id(), "the player asked for their data");
    ASSERT_TRUE(data);
    EXPECT_EQ((*data)["name"], "Player 2");
    EXPECT_EQ((*data)["runs"].size(), 1u); // the shapes run: colours was reset
    // Each of the player's two runs used one ticket. The ticket for colours is still there
    // although the reset removed its run.
    EXPECT_EQ((*data)["tickets"].size(), 2u);

    // Only the token is taken away here. The request below is the same one that any player sends
    // for a ticket, and it now gets 401.
    ASSERT_TRUE(moderation_->revokeToken(ann.id(), "token leaked"));
    EXPECT_EQ(client_->Post("/v1/tickets", bearer(ann.token()), R"({"board": "colours"})", "application/json")
                  ->status,
              401);

    const auto erased = moderation_->erase(bob.id(), "the player asked to be forgotten");
    ASSERT_TRUE(erased);
    EXPECT_EQ(board("shapes")["of"], 0);
    // After the erasure the player is unknown, not merely nameless: the export finds nobody and
    // the old token no longer works.
    EXPECT_EQ(moderation_->exportPlayer(bob.id(), "").error().code, "not_found");
    EXPECT_EQ(client_->Post("/v1/tickets", bearer(bob.token()), R"({"board": "colours"})", "application/json")
                  ->status,
              401);
    // The two errors are kept apart: an id of the wrong form is a bad argument, while a
    // well-formed id that belongs to nobody is not found.
    EXPECT_EQ(moderation_->approve("not-an-id", "x").error().code, "bad_argument");
    EXPECT_EQ(moderation_->ban("0f8e4c2a-1b3d-4e5f-8a9b-0c1d2e3f4a5b", "x").error().code, "not_found");

    // Only commands that succeeded are in the audit. The refused renames, resets, export, approval
    // and ban above left no row.
    EXPECT_EQ(commands(), (std::vector<std::string>{"rename", "export-board", "reset-board", "export-player",
                                                    "revoke-token", "erase"}));
    const auto rows = moderation_->audit().value();
    // Row 0 is the rename, whose account of the change would otherwise keep the erased player's
    // name.
    EXPECT_EQ(rows[0].changed, "(erased)") << "what the audit said of an erased player goes";
    // Row 2 is the reset of colours: one run and one entry for each of the two players. No ticket
    // was open, because both had been used by those runs.
    EXPECT_EQ(rows[2].changed, "2 runs and 2 entries removed, 0 open tickets spent");
    // Position 20 fixes the width of whatever the line puts before the command.
    EXPECT_EQ(Moderation::line(rows[2]).find(" reset-board colours (season over) -> 2 runs"), 20u)
        << Moderation::line(rows[2]);
}

// This covers every TEST_P of the suite, including the one further down. The parameter becomes
// part of the test's name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Stores, ModerationTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

// The executable's command line, as an operator types it.
struct Ran {
    // Stays -1 when the command could not be started, and is set to -1 when a signal ended it, so
    // neither passes for a real exit code.
    int code = -1;
    std::string out;
};

Ran admin(const std::vector<std::string>& args) {
    std::string command = fmt::format("'{}'", GLINTWAY_SERVER_BINARY);
    for (const auto& a : args) {
        command += " '" + a + "'"; // the tests' arguments hold no quotes
    }
    // popen reads standard output only; joining the error stream lets the tests see the messages
    // of refused commands as well.
    command += " 2>&1";
    Ran r;
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) {
        return r;
    }
    char buf[4096];
    // fread returns 0 at the end of the output, which ends the loop. Reading to the end before
    // pclose keeps the child from blocking on a full pipe.
    while (const std::size_t n = std::fread(buf, 1, sizeof buf, p)) {
        r.out.append(buf, n);
    }
    // pclose returns a wait status, not the exit code, so the code has to be extracted with the
    // wait macros.
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST_P(ModerationTest, TheAdminCommandLineWorksOnTheServersStore) {
    TicketedPlayer bot(*client_, "Bot");
    const std::string id = play(bot, "colours", true, 0, 202)["run_id"];
    // The tool gets the store that the running server has open, so both processes work on it at
    // the same time.
    const std::vector<std::string> where = GetParam() == "postgres"
                                               ? std::vector<std::string>{"--postgres", cluster_->url()}
                                               : std::vector<std::string>{"--db", running_->dbFile()};
    auto with = [&](std::vector<std::string> rest) {
        std::vector<std::string> all = where;
        all.insert(all.end(), rest.begin(), rest.end());
        return admin(all);
    };
    const auto held = with({"admin", "list-held"});
    EXPECT_EQ(held.code, 0) << held.out;
    EXPECT_EQ(held.out.rfind(id, 0), 0u) << held.out;
    EXPECT_NE(held.out.find("glintway --replay " + id + ".run"), std::string::npos) << held.out;

    const auto run = with({"admin", "export-run", id});
    EXPECT_EQ(run.code, 0);
    // Both output streams are captured, so this parse also covers anything printed beside the
    // record.
    EXPECT_TRUE(RunRecord::fromText(run.out).ok()) << run.out;

    // Listing and exporting went through without a reason; a command that changes something is
    // turned away as a usage error until it has one.
    const auto noReason = with({"admin", "approve", id});
    EXPECT_EQ(noReason.code, 2);
    EXPECT_NE(noReason.out.find("--reason"), std::string::npos) << noReason.out;
    const auto approved = with({"admin", "approve", id, "--reason", "checked by hand"});
    EXPECT_EQ(approved.code, 0) << approved.out;
    EXPECT_EQ(board("colours")["entries"].at(0)["run_id"], id);

    const auto exported = with({"admin", "export-player", bot.id()});
    EXPECT_EQ(exported.code, 0);
    EXPECT_EQ(json::parse(exported.out)["runs"].at(0)["run_id"], id);

    const auto log = with({"admin", "audit"});
    EXPECT_EQ(log.code, 0);
    EXPECT_NE(log.out.find("approve " + id + " (checked by hand) -> held -> listed"), std::string::npos)
        << log.out;

    // Exit code 2 means the command line itself is wrong: no command, an unknown one, a missing
    // argument, a malformed id, a limit that is no number.
    for (const auto& bad : std::vector<std::vector<std::string>>{{"admin"},
                                                                 {"admin", "frobnicate"},
                                                                 {"admin", "ban"},
                                                                 {"admin", "ban", "x", "--reason", "r"},
                                                                 {"admin", "audit", "--limit", "none"}}) {
        EXPECT_EQ(with(bad).code, 2) << bad.back();
    }
    // Exit code 1 means a well-formed command that failed, here on an unknown player and then on a
    // database that cannot be opened.
    EXPECT_EQ(with({"admin", "unban", "0f8e4c2a-1b3d-4e5f-8a9b-0c1d2e3f4a5b", "--reason", "r"}).code, 1);
    EXPECT_EQ(admin({"--db", "/nonexistent/leaderboard.db", "admin", "audit"}).code, 1);
    EXPECT_EQ(admin({"admin", "help"}).code, 0);
}

TEST(AdminToolTest, AdminIsTheCommandOnlyWhereNoOptionTakesItAsItsValue) {
    EXPECT_EQ(AdminTool::commandAt({"admin", "audit"}), 0u);
    EXPECT_EQ(AdminTool::commandAt({"--db", "x.db", "admin", "audit"}), 2u);
    // The first admin, at index 1, is the value of --db, so the command is the second one, at
    // index 2.
    EXPECT_EQ(AdminTool::commandAt({"--db", "admin", "admin", "audit"}), 2u);
    EXPECT_EQ(AdminTool::commandAt({"--db", "admin"}), std::nullopt);
    EXPECT_EQ(AdminTool::commandAt({"--port", "0"}), std::nullopt);
}

} // namespace
} // namespace glintway::server::test
