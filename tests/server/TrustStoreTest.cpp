// Tickets, held runs, the refused-record memory, rewritten fingerprints and
// every moderation call with its audit row, the same on both stores.
#include "StoreFixture.hpp"

#include "contract/RunFingerprint.hpp"
#include "server/Crypto.hpp"
#include "server/FingerprintUpgrade.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>

namespace glintway::server::test {
namespace {

using Kind = Store::ReviewedResult::Kind;

// Each test starts on a fresh fixture and names players by short names, which player() turns into
// ids. The helpers draw seeds, fingerprints and times from one counter, so later calls get later
// or equal times.
class TrustStoreTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { fixture_ = std::make_unique<StoreFixture>(GetParam()); }
    Store& store() { return fixture_->store(); }

    // Creates the player on first use and returns the cached id from then on, even after the store
    // has erased or renamed them. Tests rely on that to ask about a player who is gone.
    std::string player(const std::string& name) {
        auto it = players_.find(name);
        if (it != players_.end()) {
            return it->second;
        }
        const std::string id = Crypto::randomId();
        // The token hash is the hash of the id itself, so a test can work out a player's first
        // token hash without storing it.
        EXPECT_TRUE(store().createPlayer(id, name, Crypto::sha256Hex(id), 1000).value());
        return players_[name] = id;
    }

    // Issues a ticket good for one second from `at`. The 2 is how many may stay open for a player
    // on a board; the 0 is the cut before which expired tickets are forgotten, so nothing is
    // forgotten here.
    Store::Ticket ticket(const std::string& who, const std::string& board, std::int64_t at = 10'000) {
        Store::Ticket t;
        t.id = Crypto::randomToken();
        t.playerId = player(who);
        t.board = board;
        // The top bit is set, so a store that keeps the seed in a signed 64-bit column must
        // convert it both ways without loss.
        t.seed = 0xFEDCBA9876543210ull + static_cast<std::uint64_t>(++n_);
        t.issuedMs = at;
        t.expiresMs = at + 1000;
        EXPECT_TRUE(store().issueTicket(t, 2, 0).value());
        return t;
    }

    // Submits a run as already reviewed. Without a ticket the run spends none, and without a
    // fingerprint it gets a new one, so it is nobody's copy. The run id is new on each call, which
    // lets a test tell a first answer given again from a second stored run.
    Store::ReviewedResult submit(const std::string& who, const std::string& board, std::int32_t score,
                                 bool held, const std::string& ticket = {}, std::string fingerprint = {}) {
        Store::ReviewedRun r;
        r.run.id = Crypto::randomId();
        r.run.board = board;
        r.run.playerId = player(who);
        r.run.score = score;
        r.run.steps = 100;
        r.run.fingerprint = fingerprint.empty() ? fmt::format("play:{}", ++n_) : fingerprint;
        r.run.record = "record-" + r.run.id;
        // Later than the expiry of a ticket issued at the default time (11'000), and such runs are
        // still stored: these tests do not have the store judge expiry on submission.
        r.run.acceptedMs = 20'000 + n_;
        r.ticket = ticket;
        r.held = held;
        r.review = held ? "why" : "";
        return store().submitReviewedRun(r).value();
    }

    // The board as name:score rows, and its player count.
    std::string board(const std::string& name) {
        // The count comes from the store and the rows from its entries, so a mismatch between the
        // two shows up in the string. "2: bob=7 ann=5" is two players, best first.
        const auto page = store().top(name, 100, 0).value();
        std::string out = fmt::format("{}:", page.of);
        for (const auto& e : page.entries) {
            // Names come from the test's own map, so a renamed player still shows under the first
            // name, and an entry of a player not made through player() adds no row.
            for (const auto& [n, id] : players_) {
                if (id == e.playerId) {
                    out += fmt::format(" {}={}", n, e.score);
                }
            }
        }
        return out;
    }

    // The command, the reason and the time that end up in the audit row; the counter keeps the
    // time above zero and rising.
    Store::Note note(const char* command) { return {command, "test", ++n_}; }

    std::unique_ptr<StoreFixture> fixture_;
    std::map<std::string, std::string> players_;
    // Raised before each use, so the first value handed out is 1.
    int n_ = 0;
};

// Follows tickets through being read, refused as duplicates, replaced, spent by hand and
// forgotten. The issue times 10'000 to 10'003 decide which ticket is the oldest.
TEST_P(TrustStoreTest, ATicketIsReadSpentOnceAndReplacedBeyondTheOpenOnes) {
    const auto t = ticket("ann", "colours");
    const auto read = store().ticket(t.id).value();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->seed, t.seed); // 64 bits survive the store
    EXPECT_EQ(read->playerId, t.playerId);
    EXPECT_EQ(read->board, "colours");
    EXPECT_EQ(read->expiresMs, t.expiresMs);
    EXPECT_FALSE(read->spentMs);
    // A duplicate id is answered with false, not with a store error, and value() would fail on the
    // latter.
    EXPECT_FALSE(store().issueTicket(t, 2, 0).value()) << "the same id twice";

    // Two open a board: a third spends the oldest as replaced; other boards apart.
    const auto second = ticket("ann", "colours", 10'001);
    const auto shapes = ticket("ann", "shapes", 10'002);
    const auto third = ticket("ann", "colours", 10'003);
    EXPECT_EQ(store().ticket(t.id).value()->outcome, "replaced");
    EXPECT_TRUE(store().ticket(t.id).value()->spentMs);
    // The third colours ticket cost only the oldest one its place; the shapes ticket did not count
    // towards the limit on colours.
    for (const auto* open : {&second, &third, &shapes}) {
        EXPECT_FALSE(store().ticket(open->id).value()->spentMs);
    }

    // Spending works once: the second call returns false and leaves the first outcome in place,
    // and an unknown id returns false as well.
    EXPECT_TRUE(store().spendTicket(second.id, "refused:replay_mismatch", 11'000).value());
    EXPECT_FALSE(store().spendTicket(second.id, "refused:replay_mismatch", 11'001).value());
    EXPECT_EQ(store().ticket(second.id).value()->outcome, "refused:replay_mismatch");
    EXPECT_FALSE(store().spendTicket("no-such-ticket", "x", 1).value());

    // Tickets long expired are forgotten when the next is issued.
    Store::Ticket late = t;
    // A new id, since the old one is still stored and would be refused as a duplicate.
    late.id = Crypto::randomToken();
    late.issuedMs = 50'000;
    late.expiresMs = 60'000;
    // The cut is 20'000 and the first ticket expired at 11'000, so it goes although it was already
    // spent; the new one expires at 60'000 and stays.
    ASSERT_TRUE(store().issueTicket(late, 2, 20'000).value());
    EXPECT_FALSE(store().ticket(t.id).value());
    EXPECT_TRUE(store().ticket(late.id).value());
}

// Covers the answers a submission can get: stored, repeated, spent and taken. They depend on who
// sends the run, on which ticket, and whether its fingerprint is already on the board.
TEST_P(TrustStoreTest, ARunSpendsItsTicketAndAResentRunGetsItsFirstAnswer) {
    const auto t = ticket("ann", "colours");
    const auto first = submit("ann", "colours", 7, false, t.id, "play:a");
    ASSERT_EQ(first.kind, Kind::stored);
    EXPECT_FALSE(first.held);
    EXPECT_TRUE(first.submit.newBest);
    EXPECT_EQ(first.submit.standing.rank, 1);
    EXPECT_EQ(store().ticket(t.id).value()->outcome, "listed");
    // The ticket is tied to the run that spent it, which is how a resend can be told from a
    // different run on the same ticket.
    EXPECT_EQ(store().ticket(t.id).value()->runId, first.submit.runId);

    // The same run on the same ticket (a lost answer): the first answer.
    const auto again = submit("ann", "colours", 7, false, t.id, "play:a");
    EXPECT_EQ(again.kind, Kind::repeated);
    // submit() made a new id for the resend, so equal ids mean that the stored run answered.
    EXPECT_EQ(again.submit.runId, first.submit.runId);
    // Another run on it, or on a ticket the store does not know: spent.
    EXPECT_EQ(submit("ann", "colours", 9, false, t.id, "play:b").kind, Kind::ticketSpent);
    EXPECT_EQ(submit("ann", "colours", 9, false, "unknown", "play:c").kind, Kind::ticketSpent);
    // Someone else's copy on a ticket of their own: taken, and their ticket stays open.
    const auto bob = ticket("bob", "colours");
    EXPECT_EQ(submit("bob", "colours", 7, false, bob.id, "play:a").kind, Kind::taken);
    // A refused copy must not cost its sender the ticket, so taken leaves it unspent.
    EXPECT_FALSE(store().ticket(bob.id).value()->spentMs);
    EXPECT_EQ(board("colours"), "1: ann=7");
    // Looking a run up without submitting it gives the same verdict for the asking player: ann's
    // run is taken from bob's side.
    const auto found = store().findReviewedRun("colours", "play:a", player("bob")).value();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->kind, Kind::taken);
    // Fingerprints are matched within a board, so the same play on shapes is unknown.
    EXPECT_FALSE(store().findReviewedRun("shapes", "play:a", player("bob")).value());
}

// Takes one run from held to listed to removed, checking the board at each step against ann's
// older run of 5 and bob's 7.
TEST_P(TrustStoreTest, HeldRunsWaitOffTheBoardUntilApprovedAndRemovedOnesLeaveIt) {
    (void)submit("ann", "colours", 5, false);
    const auto held = submit("ann", "colours", 9, true, {}, "play:held");
    ASSERT_EQ(held.kind, Kind::stored);
    EXPECT_TRUE(held.held);
    EXPECT_EQ(store().runStatus(held.submit.runId).value(), "held");
    EXPECT_EQ(board("colours"), "1: ann=5");
    // A resend while the run waits must say that it is still held and must not add a second row to
    // the queue.
    const auto repeated = submit("ann", "colours", 9, true, {}, "play:held");
    EXPECT_EQ(repeated.kind, Kind::repeated);
    EXPECT_TRUE(repeated.held);
    ASSERT_EQ(store().heldRuns(10).value().size(), 1u);
    EXPECT_EQ(store().heldRuns(10).value()[0].review, "why");
    EXPECT_EQ(store().heldRuns(10).value()[0].run.playerName, "ann");

    // The returned text says what changed. Here 9 beats ann's listed 5, so the approved run
    // becomes her entry.
    EXPECT_NE(store().approveRun(held.submit.runId, note("approve")).value()->find("now the player's entry"),
              std::string::npos);
    EXPECT_EQ(board("colours"), "1: ann=9");
    EXPECT_TRUE(store().heldRuns(10).value().empty());
    // Approving a listed run succeeds with a text saying that nothing changed; an unknown id,
    // further down, gives an empty optional instead.
    EXPECT_NE(store().approveRun(held.submit.runId, note("approve")).value()->find("nothing"),
              std::string::npos);

    // Removed: the entry falls back to the best run left; the player is marked.
    (void)submit("bob", "colours", 7, false);
    // Being held and approved leaves no mark on the player; a removal is what raises the count.
    EXPECT_EQ(store().trustOf(player("ann")).value()->removedRuns, 0);
    ASSERT_TRUE(store().removeRun(held.submit.runId, note("remove")).value());
    // With the 9 gone ann drops to her stored 5, behind bob's 7, so older runs have to be kept
    // after a better one replaces them.
    EXPECT_EQ(board("colours"), "2: bob=7 ann=5");
    EXPECT_EQ(store().runStatus(held.submit.runId).value(), "removed");
    EXPECT_EQ(store().trustOf(player("ann")).value()->removedRuns, 1);
    // Sent again, a removed run stays removed.
    EXPECT_EQ(submit("ann", "colours", 9, false, {}, "play:held").kind, Kind::removed);
    EXPECT_FALSE(store().approveRun(Crypto::randomId(), note("approve")).value());
    EXPECT_FALSE(store().removeRun(Crypto::randomId(), note("remove")).value());
}

// A week is a board of its own, fed through alsoOn. Each moderation call is made on the run, the
// player or the main board, and the week has to follow without being named.
TEST_P(TrustStoreTest, AWeekFollowsItsBoardThroughHoldsApprovalsRemovalsBansAndResets) {
    // Runs accepted on colours in 2027-W10: they count on its week too, a
    // held one once it is approved.
    const std::int64_t wednesday = 1'805'284'800'000; // 2027-03-17T12:00:00Z, in 2027-W11
    const std::string week = "colours-week-2027-W11";
    ASSERT_EQ(Store::weekOf("colours", wednesday), week);
    // Builds the run itself because submit() sets neither alsoOn nor a time within the week.
    auto send = [&](const std::string& who, std::int32_t score, bool held) {
        Store::ReviewedRun r;
        r.run.id = Crypto::randomId();
        r.run.board = "colours";
        r.run.playerId = player(who);
        r.run.score = score;
        r.run.fingerprint = fmt::format("play:week{}", ++n_);
        r.run.record = "record-" + r.run.id;
        r.run.acceptedMs = wednesday + n_;
        r.run.alsoOn = {week};
        r.held = held;
        const auto stored = store().submitReviewedRun(r).value();
        // The answer lists the other boards the run counted on; a held run has counted on none
        // yet.
        EXPECT_EQ(stored.submit.alsoOn.size(), held ? 0u : 1u);
        return stored.submit.runId;
    };
    (void)send("ann", 5, false);
    const auto held = send("ann", 9, true);
    (void)send("bob", 7, false);
    EXPECT_EQ(board(week), "2: bob=7 ann=5");
    ASSERT_TRUE(store().approveRun(held, note("approve")).value());
    // Approval has to remember the week the run was sent with, since the call passes only the run
    // id.
    EXPECT_EQ(board(week), "2: ann=9 bob=7");
    EXPECT_EQ(board("colours"), "2: ann=9 bob=7");
    ASSERT_TRUE(store().removeRun(held, note("remove")).value());
    EXPECT_EQ(board(week), "2: bob=7 ann=5");
    ASSERT_TRUE(store().setBanned(player("bob"), true, note("ban")).value());
    EXPECT_EQ(board(week), "1: ann=5");
    // The text counts 1 entry although bob's place on the week returns with it, so the week is not
    // counted separately.
    EXPECT_NE(store().setBanned(player("bob"), false, note("unban")).value()->find("1 entries"),
              std::string::npos);
    EXPECT_EQ(board(week), "2: bob=7 ann=5");
    // A board's reset takes its weeks with it.
    (void)store().resetBoard("colours", note("reset-board")).value();
    // Both the count and the rows must be gone, hence the bare "0:".
    EXPECT_EQ(board(week), "0:");
    EXPECT_EQ(board("colours"), "0:");
}

// A ban hides entries without deleting runs, so ann's best of 8 and not her earlier 5 has to
// return with the unban.
TEST_P(TrustStoreTest, ABanHidesEveryEntryAndAnUnbanBringsThemBack) {
    (void)submit("ann", "colours", 5, false);
    (void)submit("ann", "colours", 8, false);
    (void)submit("ann", "shapes", 3, false);
    (void)submit("bob", "colours", 6, false);
    ASSERT_TRUE(store().setBanned(player("ann"), true, note("ban")).value());
    EXPECT_TRUE(store().trustOf(player("ann")).value()->banned);
    EXPECT_EQ(board("colours"), "1: bob=6");
    EXPECT_EQ(board("shapes"), "0:");
    // A banned player has no standing at all, as if they had never played the board.
    EXPECT_FALSE(store().standing("colours", player("ann")).value());
    EXPECT_NE(store().setBanned(player("ann"), true, note("ban")).value()->find("nothing"),
              std::string::npos);
    // Entries are counted, not runs: ann has three runs but one entry on each of two boards.
    EXPECT_NE(store().setBanned(player("ann"), false, note("unban")).value()->find("2 entries"),
              std::string::npos);
    EXPECT_EQ(board("colours"), "2: ann=8 bob=6");
    EXPECT_EQ(board("shapes"), "1: ann=3");
    EXPECT_FALSE(store().setBanned(Crypto::randomId(), true, note("ban")).value());
}

// Runs each moderation call in turn on shared data, so the order matters: the reset comes before
// the erase and decides what the erase still finds. The audit log at the end must match the calls
// that took effect.
TEST_P(TrustStoreTest, RenameResetEraseAndRevokeWithTheirAuditRows) {
    (void)submit("ann", "colours", 5, false);
    (void)submit("bob", "colours", 6, false);
    (void)submit("bob", "shapes", 2, false);
    const auto open = ticket("bob", "colours");

    EXPECT_EQ(store().moderateName(player("ann"), "Anna", note("rename")).value(), "name 'ann' -> 'Anna'");
    // Read straight from the store because board() would still print the old name. Index 1 is ann,
    // whose 5 is behind bob's 6.
    EXPECT_EQ(store().top("colours", 10, 0).value().entries.at(1).name, "Anna");

    // Only colours is cleared: ann's 5 and bob's 6 with their entries, and bob's open ticket. His
    // run on shapes stays.
    EXPECT_EQ(store().resetBoard("colours", note("reset-board")).value(),
              "2 runs and 2 entries removed, 1 open tickets spent");
    EXPECT_EQ(board("colours"), "0:");
    EXPECT_EQ(store().ticket(open.id).value()->outcome, "reset");
    EXPECT_EQ(board("shapes"), "1: bob=2");

    ASSERT_TRUE(store().replaceToken(player("ann"), "revoked-hash", note("revoke-token")).value());
    // This is the hash player() registered; once replaced it must find nobody, or the old token
    // would go on working.
    EXPECT_FALSE(store().playerByTokenHash(Crypto::sha256Hex(player("ann"))).value());
    EXPECT_EQ(store().playerByTokenHash("revoked-hash").value()->id, player("ann"));

    // Kept for the calls after the erase, which need the id of a player the store no longer has.
    const std::string bob = player("bob");
    // The run and the entry are those on shapes, as the reset took the others. The ticket was
    // spent by the reset but still belongs to bob, so it is counted.
    EXPECT_EQ(store().erasePlayer(bob, note("erase")).value(),
              "erased: the player, 1 runs, 1 entries and 1 tickets");
    EXPECT_EQ(board("shapes"), "0:");
    EXPECT_FALSE(store().trustOf(bob).value());
    EXPECT_FALSE(store().playerData(bob).value());
    // Calls on an erased player return an empty optional and write no audit row; the exact list of
    // commands below would show one.
    EXPECT_FALSE(store().erasePlayer(bob, note("erase")).value());
    EXPECT_FALSE(store().moderateName(bob, "X", note("rename")).value());
    EXPECT_FALSE(store().replaceToken(bob, "h", note("revoke-token")).value());
    // An export changes nothing in the store, so its row is written by a call of its own.
    ASSERT_TRUE(store().audit("colours", note("export-board"), "exported 0 runs"));

    const auto log = store().auditLog(100).value();
    std::vector<std::string> commands;
    for (const auto& row : log) {
        commands.push_back(row.command);
        EXPECT_EQ(row.reason, "test");
        EXPECT_GT(row.atMs, 0);
    }
    // Rows come oldest first, one for each call that took effect.
    EXPECT_EQ(commands,
              (std::vector<std::string>{"rename", "reset-board", "revoke-token", "erase", "export-board"}));
    EXPECT_EQ(log[0].target, player("ann"));
    EXPECT_EQ(log[0].changed, "name 'ann' -> 'Anna'");
    // The erase row keeps the player's id, so it can still be told whom the call was about.
    EXPECT_EQ(log[3].target, bob);
    EXPECT_EQ(store().auditLog(2).value().size(), 2u);
    // A limit picks the newest rows but keeps them oldest first, so the last call is at the back.
    EXPECT_EQ(store().auditLog(2).value().back().command, "export-board");
}

// A rename row holds the old and the new name, so erasing the player has to reach into earlier
// audit rows. The row itself stays, with its target, to keep the log complete.
TEST_P(TrustStoreTest, ErasingAPlayerRedactsWhatTheAuditSaidOfThem) {
    (void)submit("cy", "colours", 1, false);
    (void)store().moderateName(player("cy"), "Cyril", note("rename")).value();
    (void)store().erasePlayer(player("cy"), note("erase")).value();
    const auto log = store().auditLog(10).value();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].changed, "(erased)");
    // player() answers from its map here and creates nobody anew.
    EXPECT_EQ(log[0].target, player("cy"));
    EXPECT_EQ(log[1].command, "erase");
}

// Exports must include held runs, which the board does not show, and tie each run to its ticket.
TEST_P(TrustStoreTest, ExportsHoldEveryRunAndTicket) {
    const auto t = ticket("ann", "colours");
    (void)submit("ann", "colours", 4, false, t.id);
    (void)submit("ann", "colours", 6, true);
    (void)submit("bob", "colours", 2, false);
    const auto runs = store().boardRuns("colours").value();
    ASSERT_EQ(runs.size(), 3u);
    // The runs come in the order they were accepted: their scores are 4, 6 and 2, so this is not
    // the board's order.
    EXPECT_EQ(runs[0].ticket, t.id);
    EXPECT_EQ(runs[1].status, "held");
    EXPECT_EQ(runs[2].run.playerName, "bob");
    const auto data = store().playerData(player("ann")).value();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->player.name, "ann");
    EXPECT_EQ(data->createdMs, 1000);
    // The listed run and the held one; bob's is left out.
    EXPECT_EQ(data->runs.size(), 2u);
    ASSERT_EQ(data->tickets.size(), 1u);
    EXPECT_EQ(data->tickets[0].outcome, "listed");
}

// The last two arguments are the time of the refusal and the cut before which older ones are
// forgotten. Each call that remembers one also does the forgetting.
TEST_P(TrustStoreTest, RefusedRecordsAreRememberedAndForgottenWhenOld) {
    EXPECT_FALSE(store().refusal("d1").value());
    ASSERT_TRUE(store().rememberRefusal("d1", {"replay_mismatch", "ends at 3"}, 1000, 0));
    ASSERT_TRUE(store().refusal("d1").value());
    EXPECT_EQ(store().refusal("d1").value()->reason, "replay_mismatch");
    EXPECT_EQ(store().refusal("d1").value()->message, "ends at 3");
    ASSERT_TRUE(store().rememberRefusal("d1", {"replay_mismatch", "ends at 3"}, 2000, 0)); // again: kept once
    // d1 was refused at 1000 and again at 2000. The cut of 5000 is past both, so it goes whichever
    // time was kept, while d2 at 9000 stays.
    ASSERT_TRUE(store().rememberRefusal("d2", {"too_large", "costly"}, 9000, 5000));
    EXPECT_FALSE(store().refusal("d1").value()) << "refused before the cut";
    EXPECT_TRUE(store().refusal("d2").value());
}

// Rewriting can reveal that two stored runs are the same play. The run accepted first keeps its
// place and the later one is held, whichever of them is rewritten first.
TEST_P(TrustStoreTest, FingerprintsOfEarlierServersAreRewrittenAndACopyTheyLetThroughIsHeld) {
    // As an earlier server stored them, through the earlier call.
    auto old = [&](const std::string& who, const std::string& board, std::int32_t score,
                   const std::string& fp) {
        Store::NewRun run;
        run.id = Crypto::randomId();
        run.board = board;
        run.playerId = player(who);
        run.score = score;
        run.fingerprint = fp;
        run.record = "r-" + fp;
        // The rising time is what makes one run earlier than another in the checks below.
        run.acceptedMs = ++n_;
        EXPECT_EQ(store().submitRun(run).value().kind, Store::SubmitResult::Kind::stored);
        return run.id;
    };
    const auto a = old("ann", "daily-2030-01-01", 9, "inputs:aaa");
    const auto b = old("bob", "daily-2030-01-01", 9, "inputs:bbb"); // ann's run, a key made a press
    const auto c = old("cy", "colours", 4, "seed:7");
    const auto legacy = store().legacyFingerprints(10).value();
    // The three runs from old() count as legacy until rewritten, oldest first and across boards;
    // the limit lets a caller work through them in batches.
    ASSERT_EQ(legacy.size(), 3u);
    EXPECT_EQ(legacy[0].id, a);
    EXPECT_EQ(legacy[0].record, "r-inputs:aaa");
    EXPECT_EQ(store().legacyFingerprints(1).value().size(), 1u);

    EXPECT_EQ(store().rewriteFingerprint(a, "play:same").value(), "");
    // An empty answer means no clash; otherwise it is the id of the run that stays, here ann's,
    // and bob's is the one held.
    EXPECT_EQ(store().rewriteFingerprint(b, "play:same").value(), a);
    EXPECT_EQ(store().rewriteFingerprint(c, "play:c").value(), "");
    EXPECT_TRUE(store().legacyFingerprints(10).value().empty());
    EXPECT_EQ(store().runStatus(b).value(), "held");
    // Position 0 means the review text begins with this, so a moderator sees at once which run it
    // repeats.
    EXPECT_EQ(store().heldRuns(10).value().at(0).review.find("plays as run " + a), 0u);
    EXPECT_EQ(board("daily-2030-01-01"), "1: ann=9");
    // The rewritten fingerprint is the run now: a copy of it is taken.
    EXPECT_EQ(submit("dee", "daily-2030-01-01", 9, false, {}, "play:same").kind, Kind::taken);

    // Rewritten the other way round (the later run first): still the later one is held.
    const auto d = old("ann", "shapes", 3, "seed:1");
    const auto e = old("bob", "shapes", 3, "seed:2");
    EXPECT_EQ(store().rewriteFingerprint(e, "play:x").value(), "");
    // The answer is d itself: the run just rewritten is the earlier one, so it stays listed and e,
    // listed until now, is taken off the board.
    EXPECT_EQ(store().rewriteFingerprint(d, "play:x").value(), d);
    EXPECT_EQ(store().runStatus(e).value(), "held");
    EXPECT_EQ(store().runStatus(d).value(), "listed");
    EXPECT_EQ(board("shapes"), "1: ann=3");
}

// Goes through the whole upgrade, where the new fingerprint is worked out from each record's text.
// That is why these runs carry real records, unlike the placeholder texts in the tests above.
TEST_P(TrustStoreTest, AStartRewritesEarlierFingerprintsFromTheStoredRecords) {
    // Two runs an earlier server took on a daily board: one, and a copy of it
    // with a key made a press (the earlier fingerprint told them apart).
    RunRecord first;
    first.gameVersion = "1.0.0";
    first.seed = 99;
    first.inputs = {{120, RunRecord::InputKind::key}, {300, RunRecord::InputKind::press}};
    first.score = 2;
    first.steps = 900;
    RunRecord copy = first;
    copy.inputs[0].kind = RunRecord::InputKind::press;
    RunRecord other = first;
    // One step later on one input is enough to make a different run, which must stay listed.
    other.inputs[1].step = 301;
    auto old = [&](const std::string& who, const RunRecord& r, const std::string& fp) {
        Store::NewRun run;
        run.id = Crypto::randomId();
        run.board = "daily-2030-01-01";
        run.playerId = player(who);
        run.score = r.score;
        run.steps = r.steps;
        run.fingerprint = fp;
        run.record = r.toText().value();
        run.acceptedMs = ++n_;
        EXPECT_EQ(store().submitRun(run).value().kind, Store::SubmitResult::Kind::stored);
        return run.id;
    };
    const auto a = old("ann", first, "inputs:1");
    const auto b = old("bob", copy, "inputs:2");
    const auto c = old("cy", other, "inputs:3");
    const auto done = FingerprintUpgrade::run(store());
    // All three are rewritten, the held copy included; held counts only bob's.
    EXPECT_EQ(done.rewritten, 3u);
    EXPECT_EQ(done.held, 1u);
    EXPECT_EQ(store().runStatus(a).value(), "listed");
    EXPECT_EQ(store().runStatus(b).value(), "held");
    EXPECT_EQ(store().runStatus(c).value(), "listed");
    EXPECT_EQ(board("daily-2030-01-01"), "2: ann=2 cy=2");
    // The current fingerprint finds them now.
    EXPECT_EQ(store()
                  .findReviewedRun("daily-2030-01-01", RunFingerprint::of(copy), player("dee"))
                  .value()
                  ->submit.runId,
              a);
    EXPECT_EQ(store()
                  .findReviewedRun("daily-2030-01-01", RunFingerprint::of(other), player("dee"))
                  .value()
                  ->submit.runId,
              c);
    // A second start finds nothing left to do.
    EXPECT_EQ(FingerprintUpgrade::run(store()).rewritten, 0u);
}

// Runs every test once for each store. The name goes to StoreFixture as the parameter and also
// ends the test's name, so a failure shows which store it came from.
INSTANTIATE_TEST_SUITE_P(Stores, TrustStoreTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace glintway::server::test
