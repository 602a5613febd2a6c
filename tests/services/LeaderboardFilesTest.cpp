// The leaderboard's files: hostile ones in their place never hang or stop
// the start (they are set aside and the player told), the writes go on a
// thread of their own while the frame goes on, and runs of an earlier
// session are told and go.

#include "tests/services/LeaderboardFakeClock.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

namespace glintway::test {
namespace {

namespace fs = std::filesystem;

// Adds to the scripted clock only a look into the leaderboard folder. Each test works in data(),
// so a new client made on that folder stands for the next start of the game.
class LeaderboardFilesTest : public LeaderboardFakeClock {
protected:
    // The files beside `name` that are it, set aside.
    std::vector<fs::path> setAside(const char* name) const {
        // Matches by prefix, so whatever follows "player.json.damaged-" counts. Opening the folder
        // reports through ec, so a missing folder gives an empty list and not an exception.
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(data() / "leaderboard", ec)) {
            if (e.path().filename().string().starts_with(std::string(name) + ".damaged-")) {
                out.push_back(e.path());
            }
        }
        return out;
    }
};

TEST_F(LeaderboardFilesTest, HostileFilesAreSetAsideTheStartGoesOnAndThePlayerIsTold) {
    struct Hostile {
        const char* what;
        std::function<void(const fs::path&)> plant;
    };
    const std::vector<Hostile> hostile = {
        {"a pipe nobody writes to",
         [](const fs::path& p) {
             // Opening a pipe for reading normally blocks until someone opens it for writing, so a
             // plain open at the start would hang here. The ASSERT leaves this lambda only, not
             // the test.
             ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
         }},
        {"a link to /dev/zero",
         [](const fs::path& p) {
             // Reading /dev/zero never reaches an end, so a reader that goes on until end of file
             // would never come back.
             fs::create_symlink("/dev/zero", p);
         }},
        {"a 256 MB file",
         [](const fs::path& p) {
             // resize_file needs a file that exists, hence the empty one made first.
             std::ofstream(p).close();
             fs::resize_file(p, 256ull * 1024 * 1024); // sparse: no disk spent
         }},
        {"damaged JSON",
         [](const fs::path& p) {
             std::ofstream(p) << "{ \"version\": 1, \"servers\": {";
         }},
        {"another version",
         [](const fs::path& p) {
             // This one parses as JSON; what is off is the type of the version, a string where the
             // other test writes the number 1.
             std::ofstream(p) << R"({"version": "one"})";
         }},
        {"a folder",
         [](const fs::path& p) {
             // The inner folder makes it non-empty, so a plain remove of the path would fail while
             // a rename still works.
             fs::create_directories(p / "inside");
         }},
    };
    // Three names times six plants make 18 rounds. They share the HTTP client and the clock, which
    // runs on from round to round.
    for (const char* name :
         {LeaderboardFiles::kPlayerFile, LeaderboardFiles::kOutboxFile, LeaderboardFiles::kTicketsFile}) {
        for (const Hostile& h : hostile) {
            SCOPED_TRACE(std::string(name) + ": " + h.what);
            // The last round's client goes before its folder is removed, and the recorded notices
            // and outcomes are emptied so that the counts below are this round's own.
            client.reset();
            notices.clear();
            told.clear();
            fs::remove_all(data());
            fs::create_directories(data() / "leaderboard");
            h.plant(lbFile(name));

            makeClient(data().string());
            EXPECT_FALSE(client->hasPlayer());
            EXPECT_EQ(client->queued(), 0u);
            // lstat looks at the link itself. With stat, a link left in place would be judged by
            // its target, /dev/zero.
            struct stat st {};
            EXPECT_NE(::lstat(lbFile(name).c_str(), &st), 0) << "moved out of the way";
            EXPECT_EQ(setAside(name).size(), 1u);
            step();
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].kind, LeaderboardClient::Notice::Kind::fileSetAside);
            EXPECT_EQ(notices[0].file, lbFile(name).string());
            EXPECT_FALSE(notices[0].detail.empty());
            EXPECT_TRUE(world().log().contains(lbFile(name).string()));

            // And the client goes on: a run is sent, both files written anew.
            http->clear();
            signUpAnswers();
            http->always("POST", "/v1/runs", Answer::json(200, acceptedBody()));
            submit();
            ASSERT_TRUE(stepUntil([&] { return client->queued() == 0; }));
            client->waitForFiles();
            for (const char* file : {LeaderboardFiles::kPlayerFile, LeaderboardFiles::kOutboxFile}) {
                ASSERT_EQ(::lstat(lbFile(file).c_str(), &st), 0) << file;
                EXPECT_TRUE(S_ISREG(st.st_mode)) << file;
                // The mask keeps the permission bits only: the files hold the player's token and
                // runs, and are for their owner alone.
                EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
            }
        }
    }
    // Counted over all rounds: a file set aside is logged, but not as an error.
    EXPECT_EQ(world().log().errorCount(), 0u);
}

TEST_F(LeaderboardFilesTest, TemporariesOfAKilledWriteAreRemovedAndTheFilesKeptAsTheyWere) {
    makeClient(data().string());
    signUpAnswers();
    // A 503 leaves the run in the queue, so the outbox on disk still holds it when the client
    // goes.
    http->always("POST", "/v1/runs", Answer::json(503, refusalBody("busy")));
    submit();
    step(); // the player is made
    client->waitForFiles();
    client.reset();
    // Left by a write that was killed before its rename.
    std::ofstream(lbFile("outbox.json.tmp-0a1b2c3d")) << "half an outb";
    makeClient(data().string());
    EXPECT_TRUE(client->hasPlayer());
    // One run queued shows that outbox.json itself was read, and not the half-written text beside
    // it.
    EXPECT_EQ(client->queued(), 1u);
    EXPECT_FALSE(fs::exists(lbFile("outbox.json.tmp-0a1b2c3d")));
}

// A disk whose writes hang until the test lets them go: the frame's calls
// return at once, and nothing is sent that is not yet on disk.
TEST_F(LeaderboardFilesTest, TheFrameNeverWaitsForTheDiskAndARunGoesOnlyOnceItIsOnDisk) {
    std::mutex m;
    std::condition_variable opened;
    bool open = false;
    std::vector<std::string> written;
    LeaderboardClient::Options o;
    // Runs on the writer's thread and refers to this test's locals, so no write may still be going
    // on when the test body ends. The wait lets go of the mutex while it sleeps, and once open is
    // true later writes pass straight through.
    o.write = [&](const std::string& path, std::string_view bytes, unsigned mode) {
        std::unique_lock lock(m);
        opened.wait(lock, [&] { return open; });
        written.push_back(fs::path(path).filename().string());
        return LeaderboardFileWriter::writeSafely(path, bytes, mode);
    };
    // Must come before submit() and the steps: they would otherwise wait for a write that is held
    // until further down, and never return.
    waitForFiles = false;
    makeClient(data().string(), o);
    signUpAnswers();
    http->always("POST", "/v1/runs", Answer::json(200, acceptedBody()));
    submit(); // returns with the outbox's write held
    // 60 s at 1/8 s a step is 480 steps, all with the first write still held.
    stepFor(60.0);
    EXPECT_EQ(signUpsAt.size(), 1u) << "a player may be made meanwhile";
    EXPECT_EQ(http->count("POST", "/v1/runs"), 0u) << "not sent before it is on disk";
    EXPECT_TRUE(client->hasPlayer());
    EXPECT_TRUE(told.empty());
    {
        // Set under the mutex, so the writer can't check open, find it false and then miss the
        // notification before it sleeps.
        const std::lock_guard lock(m);
        open = true;
    }
    opened.notify_all();
    client->waitForFiles();
    step();
    ASSERT_TRUE(stepUntil([&] { return client->queued() == 0; }));
    client->waitForFiles();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].outcome, Outcome::accepted);
    // The outbox with the run, the player, then the outbox without it.
    EXPECT_EQ(written, (std::vector<std::string>{"outbox.json", "player.json", "outbox.json"}));
    EXPECT_EQ(nlohmann::json::parse(readText(lbFile("player.json")))["servers"][kServer]["player_id"],
              kPlayerId);
}

TEST_F(LeaderboardFilesTest, RunsOfAnEarlierSessionAreToldAndTheirOutcomesReachThePlayer) {
    fs::create_directories(data() / "leaderboard");
    // Of the four runs the first and third count. The second is for another server, and the last
    // names a path as its board. "sent" keeps a digest of the record, from which wasSent answers.
    std::ofstream(lbFile("outbox.json")) << nlohmann::json{
        {"version", 1},
        {"runs",
         {{{"server", kServer}, {"board", "colours"}, {"record", kRecord}},
          {{"server", "https://another.example.org"}, {"board", "colours"}, {"record", kRecord}},
          {{"server", kServer}, {"board", "shapes"}, {"record", kOtherRecord}},
          {{"server", kServer}, {"board", "../../etc"}, {"record", kRecord}}}},
        {"sent", {{kServer, {{"colours", LeaderboardClient::digestOf(kRecord)}}}}}};
    makeClient(data().string());
    EXPECT_EQ(client->queued(), 2u) << "this server's, on boards that are boards";
    EXPECT_TRUE(client->wasSent("colours", kRecord));
    step();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, LeaderboardClient::Notice::Kind::runsWaiting);
    EXPECT_EQ(notices[0].count, 2u);
    signUpAnswers();
    // The two answers are used in this order, one for each run: the first is accepted at rank 3 of
    // 40, the second refused. No submit() was made in this session, so both outcomes come through
    // onLaterOutcome.
    http->once("POST", "/v1/runs", Answer::json(200, acceptedBody(3, 40)));
    http->once("POST", "/v1/runs", Answer::json(422, refusalBody("replay_mismatch")));
    ASSERT_TRUE(stepUntil([&] { return client->queued() == 0; }));
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[0].outcome, Outcome::accepted);
    EXPECT_EQ(later[0].rank, 3);
    EXPECT_EQ(later[1].outcome, Outcome::refused);
    EXPECT_EQ(later[1].board, "shapes");
    client->waitForFiles();
    const auto outbox = nlohmann::json::parse(readText(lbFile("outbox.json")));
    // Four runs less the two answered and the one with the bad board leave one.
    ASSERT_EQ(outbox["runs"].size(), 1u) << "another server's run stays for it";
    EXPECT_EQ(outbox["runs"][0]["server"], "https://another.example.org");
}

TEST(LeaderboardFileWriter, WritesInOrderTheNewestBytesOfAFileAndNamesWhatFailed) {
    std::mutex m;
    std::condition_variable go;
    bool open = false;
    std::vector<std::string> written;
    // Notes the write before it fails, so "bad" shows up in written as well as among the failures.
    LeaderboardFileWriter writer([&](const std::string& path, std::string_view bytes, unsigned) -> Status {
        std::unique_lock lock(m);
        go.wait(lock, [&] { return open; });
        written.push_back(path + "=" + std::string(bytes));
        if (path == "bad") {
            return fail("disk_full", "cannot write bad: the disk is full");
        }
        return {};
    });
    const auto a1 = writer.put(
        "a", [] { return "1"; }, 0600); // taken by the worker, held
    const auto b1 = writer.put(
        "b", [] { return "1"; }, 0600);
    const auto b2 = writer.put(
        "b", [] { return "2"; }, 0600); // replaces b1, not yet started
    const auto bad = writer.put(
        "bad", [] { return "x"; }, 0600);
    const auto a2 = writer.put(
        "a", [] { return "2"; }, 0600);
    EXPECT_LT(writer.done(), a1);
    {
        const std::lock_guard lock(m);
        open = true;
    }
    go.notify_all();
    writer.wait();
    // A failed write counts as done too, or wait() would not get past "bad" to the last put.
    EXPECT_GE(writer.done(), a2);
    EXPECT_LT(b1, b2);
    EXPECT_LT(b2, bad);
    // Five puts give four writes: "b=1" is never written, as its newer bytes took its place ahead
    // of "bad".
    EXPECT_EQ(written, (std::vector<std::string>{"a=1", "b=2", "bad=x", "a=2"}));
    const auto failures = writer.takeFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].code, "disk_full");
    // Taking the failures empties the list, so each is told once.
    EXPECT_TRUE(writer.takeFailures().empty());
}

} // namespace
} // namespace glintway::test
