// The database failing under a running server: PostgreSQL stopped and
// started mid-load, a SQLite file on a full disk and one that cannot be
// written. Requests get 503 with Retry-After meanwhile (never a hang), reads
// that can go on do, /readyz says not ready, and once the fault is gone the
// very next request succeeds, with no restart.
#include "PostgresCluster.hpp"
#include "RawHttp.hpp"
#include "RunningServer.hpp"

#include "server/PostgresStore.hpp"
#include "server/ServerLog.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace glintway::server::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

// One request on a fresh connection: (status, error reason, Retry-After).
struct Answer {
    int status = 0;
    std::string reason;
    std::string retryAfter;
};

Answer ask(int port, const std::string& method, const std::string& target, const std::string& body = {},
           const std::string& token = {}) {
    RawHttp c(port);
    std::string request = fmt::format("{} {} HTTP/1.1\r\nHost: x\r\n", method, target);
    if (!token.empty()) {
        request += "Authorization: Bearer " + token + "\r\n";
    }
    if (!body.empty()) {
        request += fmt::format("Content-Type: application/json\r\nContent-Length: {}\r\n", body.size());
    }
    request += "\r\n" + body;
    if (!c.send(request)) {
        return {};
    }
    const auto r = c.read(20s);
    if (!r) {
        return {};
    }
    return {r->status, json::parse(r->body, nullptr, false).value("error", ""), r->header("Retry-After")};
}

const std::string kPlayer = R"({"name": "Fault"})";

TEST(StoreFaultTest, PostgresStoppedAndStartedMidLoadTheFirstRequestAfterSucceeds) {
    PostgresCluster cluster;
    auto options = RunningServer::testOptions();
    options.postgres = cluster.url();
    options.dbConnections = 4;
    RunningServer running(options, noReplayExpected());
    const int port = running.port();
    auto setup = running.client();
    const std::string token = makePlayer(setup, "Load")["token"];

    // Four clients keep every pooled connection in use, before, during and after.
    std::atomic<bool> done{false};
    std::mutex mutex;
    std::map<std::pair<int, std::string>, int> seen;
    std::vector<std::string> oddities;
    std::vector<std::thread> load;
    for (int i = 0; i < 4; ++i) {
        load.emplace_back([&, i] {
            while (!done) {
                const Answer a = i % 2 == 0
                                     ? ask(port, "GET", "/v1/boards/colours")
                                     : ask(port, "PUT", "/v1/players/me", R"({"name": "Renamed"})", token);
                std::lock_guard lock(mutex);
                ++seen[{a.status, a.reason}];
                if (a.status != 200 && !(a.status == 503 && a.retryAfter == "1")) {
                    oddities.push_back(fmt::format("{} {}", a.status, a.reason));
                }
            }
        });
    }
    while (running.server().metrics().requests("board", 200) < 20) {
        std::this_thread::yield();
    }
    const auto droppedBefore = ServerLog::dropped();
    cluster.halt();
    ASSERT_TRUE(running.server().health().waitFor(false, 15s))
        << "/readyz never noticed the database was gone";
    const Answer during = ask(port, "POST", "/v1/players", kPlayer);
    EXPECT_EQ(during.status, 503);
    EXPECT_EQ(during.reason, "unavailable");
    EXPECT_EQ(during.retryAfter, "1");
    EXPECT_EQ(ask(port, "GET", "/readyz").status, 503);
    const Answer probeAlive = ask(port, "GET", "/livez");
    EXPECT_EQ(probeAlive.status, 200) << "the process is alive all the same";

    cluster.resume();
    // Before the health probe has looked again: the pooled connections are
    // all dead, and still the first request is answered.
    const Answer first = ask(port, "POST", "/v1/players", kPlayer);
    EXPECT_EQ(first.status, 201) << first.reason;
    for (int i = 0; i < 8; ++i) { // every pooled connection replaced, none handed out broken
        EXPECT_EQ(ask(port, "GET", "/v1/boards/colours").status, 200) << i;
    }
    ASSERT_TRUE(running.server().health().waitFor(true, 15s));
    EXPECT_EQ(ask(port, "GET", "/readyz").status, 200);
    done = true;
    for (auto& t : load) {
        t.join();
    }
    EXPECT_TRUE(oddities.empty()) << oddities.front();
    EXPECT_GT((seen[{503, "unavailable"}]), 0) << "the load never met the outage";
    // The outage failed many requests, and the error log did not take a line each.
    EXPECT_GT(ServerLog::dropped(), droppedBefore);
}

TEST(StoreFaultTest, AnIdleStoresDeadConnectionsAreNeverHandedOutAfterARestart) {
    // No probe and no load here: only the store's own pool between the
    // restart and the requests after it.
    PostgresCluster cluster;
    PostgresStore store(cluster.url(), 4);
    std::vector<std::thread> warm;
    for (int i = 0; i < 4; ++i) { // four connections made and left idle in the pool
        warm.emplace_back([&] { (void)store.top("colours", 10, 0).value(); });
    }
    for (auto& t : warm) {
        t.join();
    }
    cluster.halt();
    cluster.resume();
    for (int i = 0; i < 8; ++i) {
        const auto page = store.top("colours", 10, 0);
        EXPECT_TRUE(page.ok()) << "request " << i << ": " << page.error().message;
    }
    EXPECT_TRUE(store.createPlayer("0f8e4c2a-1b3d-4e5f-8a9b-0c1d2e3f4a5b", "Back", "hash", 1).value());
}

// A small tmpfs of our own, for a disk that fills up; unmounted after.
class SmallDisk {
public:
    SmallDisk() {
        std::string templ = (fs::temp_directory_path() / "glintway-full-XXXXXX").string();
        dir_ = ::mkdtemp(templ.data());
        if (::mount("tmpfs", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m") != 0) {
            why_ = std::strerror(errno);
        } else {
            mounted_ = true;
        }
    }
    ~SmallDisk() {
        if (mounted_) {
            ::umount2(dir_.c_str(), MNT_DETACH);
        }
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    [[nodiscard]] bool mounted() const { return mounted_; }
    [[nodiscard]] const std::string& why() const { return why_; }
    [[nodiscard]] std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // Writes a file until the disk is full.
    void fill() const {
        std::ofstream out(path("filler"), std::ios::binary);
        const std::string block(64 * 1024, 'x');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
            out.flush();
        }
    }
    void free() const { fs::remove(path("filler")); }

private:
    std::string dir_;
    std::string why_;
    bool mounted_ = false;
};

TEST(StoreFaultTest, SqliteOnAFullDiskIsNotReadyKeepsReadingAndWritesResumeOnceThereIsRoom) {
    SmallDisk disk;
    if (!disk.mounted()) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.why()
                     << "); the test needs CAP_SYS_ADMIN";
    }
    auto options = RunningServer::testOptions();
    options.db = disk.path("leaderboard.db");
    RunningServer running(options, noReplayExpected());
    const int port = running.port();
    ASSERT_EQ(ask(port, "POST", "/v1/players", kPlayer).status, 201);

    disk.fill();
    EXPECT_FALSE(running.server().health().probeNow().ready);
    const Answer ready = ask(port, "GET", "/readyz");
    EXPECT_EQ(ready.status, 503);
    EXPECT_EQ(ready.reason, "unavailable");
    // Writes fail as "unavailable", nothing half-stored; reads go on.
    int refused = 0;
    for (int i = 0; i < 20; ++i) {
        const Answer a = ask(port, "POST", "/v1/players", kPlayer);
        ASSERT_TRUE(a.status == 503 || a.status == 201) << a.status;
        refused += a.status == 503 ? 1 : 0;
        EXPECT_TRUE(a.status != 503 || (a.reason == "unavailable" && a.retryAfter == "1"));
    }
    EXPECT_GT(refused, 0);
    EXPECT_EQ(ask(port, "GET", "/v1/boards/colours").status, 200);
    EXPECT_EQ(ask(port, "GET", "/v1/daily").status, 200);

    disk.free();
    EXPECT_EQ(ask(port, "POST", "/v1/players", kPlayer).status, 201) << "writes resume by themselves";
    EXPECT_TRUE(running.server().health().probeNow().ready);
    EXPECT_EQ(ask(port, "GET", "/readyz").status, 200);
}

// Sets or clears the immutable flag: even root cannot write the file then.
bool immutable(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

TEST(StoreFaultTest, ASqliteFileThatCannotBeWrittenIsNotReadyKeepsReadingAndWritesResume) {
    auto options = RunningServer::testOptions();
    RunningServer running(options, noReplayExpected());
    const int port = running.port();
    ASSERT_EQ(ask(port, "POST", "/v1/players", kPlayer).status, 201);
    const std::vector<std::string> files{running.dbFile(), running.dbFile() + "-wal"};
    struct Release {
        const std::vector<std::string>& files;
        ~Release() {
            for (const auto& f : files) {
                immutable(f, false);
            }
        }
    } release{files};
    for (const auto& f : files) {
        if (!immutable(f, true)) {
            GTEST_SKIP() << "cannot make " << f
                         << " immutable here (needs CAP_LINUX_IMMUTABLE and ext4 or alike)";
        }
    }
    EXPECT_FALSE(running.server().health().probeNow().ready);
    EXPECT_EQ(ask(port, "GET", "/readyz").status, 503);
    for (int i = 0; i < 3; ++i) {
        const Answer a = ask(port, "POST", "/v1/players", kPlayer);
        EXPECT_EQ(a.status, 503);
        EXPECT_EQ(a.reason, "unavailable");
    }
    EXPECT_EQ(ask(port, "GET", "/v1/boards/colours").status, 200);

    for (const auto& f : files) {
        ASSERT_TRUE(immutable(f, false));
    }
    EXPECT_EQ(ask(port, "POST", "/v1/players", kPlayer).status, 201) << "writes resume by themselves";
    EXPECT_TRUE(running.server().health().probeNow().ready);
    EXPECT_EQ(ask(port, "GET", "/readyz").status, 200);
}

} // namespace
} // namespace glintway::server::test
