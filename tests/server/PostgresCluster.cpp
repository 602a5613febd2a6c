/*
 * Finds an installed PostgreSQL, builds a cluster in a temporary folder and drives it through
 * initdb and pg_ctl, each run as a child process that is waited for. The constructor makes the
 * folder, then the data, then picks a port and launches. running_ records whether a server is up,
 * so halting a stopped server or resuming a running one does nothing. The folder holds the data,
 * the socket and both logs, so it goes last, after the server has stopped.
 */
#include "PostgresCluster.hpp"

#include <fmt/format.h>
#include <pqxx/pqxx>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace glintway::server::test {

namespace {

namespace fs = std::filesystem;

// Compares versions as numbers, not as text: of folders 9 and 16, text order would put 9 last,
// while 16 > 9 picks 16. With the error code, a missing parent folder gives an empty loop instead
// of a filesystem exception, and so ends in the same message as no installation.
std::string newestBin() {
    std::string best;
    int bestVersion = -1;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        const std::string name = e.path().filename().string();
        if (!fs::exists(e.path() / "bin" / "initdb")) {
            continue;
        }
        const int v = std::atoi(name.c_str());
        if (v > bestVersion) {
            bestVersion = v;
            best = (e.path() / "bin").string();
        }
    }
    if (best.empty()) {
        throw std::runtime_error(
            "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb); run scripts/setup");
    }
    return best;
}

// Binds to port 0 so that the kernel picks a free port, then reads the number back with
// getsockname. Once the socket closes another process may take that port before PostgreSQL does,
// so a caller must be ready for the launch to fail.
int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (s >= 0) {
            ::close(s);
        }
        throw std::runtime_error("no free loopback port");
    }
    const int port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

bool root() {
    return ::geteuid() == 0;
}

// Runs argv (as postgres when root), its output appended to `log`; the exit code.
int run(std::vector<std::string> argv, const std::string& log) {
    if (root()) {
        argv.insert(argv.begin(), {"runuser", "-u", "postgres", "--"});
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Must come after the action that opens descriptor 1: actions run in the order they were
    // added, and this one points stderr at the log just opened.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // These pointers lead into argv's own strings, so argv must not change between here and the
    // spawn; the runuser prefix is inserted earlier for that reason.
    std::vector<char*> args;
    for (auto& a : argv) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // 127 stands for a command that could not be spawned, and 128 below for one that did not exit
    // by itself, such as one killed by a signal. Callers that look at the code compare it with 0
    // only.
    if (rc != 0) {
        return 127;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

PostgresCluster::PostgresCluster() : bin_(newestBin()) {
    std::string templ = (fs::temp_directory_path() / "glintway-pg-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs a writable string, and templ then holds
    // the real path.
    if (::mkdtemp(templ.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder for PostgreSQL");
    }
    dir_ = templ;
    // mkdtemp makes the folder open to its owner only, so without this change of owner the
    // postgres user could not create the data inside it.
    if (root()) {
        const passwd* pw = ::getpwnam("postgres");
        if (pw == nullptr || ::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
            throw std::runtime_error(
                "no postgres user to run PostgreSQL as (the postgresql package makes it)");
        }
    }
    const std::string log = dir_ + "/setup.log";
    // The log is written by the caller's user; PostgreSQL's own log by postgres.
    if (run({bin_ + "/initdb", "-D", dir_ + "/data", "-U", "glintway", "-A", "trust", "-E", "UTF8",
             "--locale=C", "--no-sync"},
            log) != 0) {
        throw std::runtime_error("initdb failed:\n" + slurp(log));
    }
    // Each attempt takes a new port, since the last one may have been taken in the meantime. The
    // data folder is made once and serves all attempts.
    for (int attempt = 0; attempt < 3 && !running_; ++attempt) {
        port_ = freePort();
        running_ = launch();
    }
    if (!running_) {
        // The logs are read before stop() removes the folder they lie in. stop() is called by hand
        // because an object whose constructor throws gets no destructor call.
        const std::string text = slurp(log) + slurp(dir_ + "/data/server.log");
        stop();
        throw std::runtime_error("PostgreSQL did not start:\n" + text);
    }
}

bool PostgresCluster::launch() {
    // Loopback only; the socket beside the data. No fsync: a test cluster
    // need not survive a power cut, and the tests kill the servers, not it.
    const std::string opts = fmt::format("-c listen_addresses=127.0.0.1 -p {} -k {} -c fsync=off "
                                         "-c max_connections=200",
                                         port_, dir_);
    // With -w, pg_ctl returns only when the server is ready or 30 seconds have passed, so true
    // means that clients may connect at once.
    return run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/data/server.log", "-w", "-t", "30",
                "-o", opts, "start"},
               dir_ + "/setup.log") == 0;
}

void PostgresCluster::halt() {
    if (running_) {
        run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-m", "fast", "-w", "-t", "30", "stop"},
            dir_ + "/setup.log");
        running_ = false;
    }
}

void PostgresCluster::resume() {
    if (!running_) {
        // Unlike the constructor, this tries once and keeps port_, as a new port would break the
        // URLs that callers already hold.
        running_ = launch();
        if (!running_) {
            throw std::runtime_error("PostgreSQL did not start again:\n" + slurp(dir_ + "/data/server.log"));
        }
    }
}

PostgresCluster::~PostgresCluster() {
    stop();
}

void PostgresCluster::stop() noexcept {
    halt();
    if (!dir_.empty()) {
        // The error code keeps a failed removal from throwing, which would end the process in a
        // noexcept function. Clearing dir_ makes a second call skip the removal.
        std::error_code ec;
        fs::remove_all(dir_, ec);
        dir_.clear();
    }
}

std::string PostgresCluster::url(const std::string& db) const {
    // No password is needed, as initdb made the user glintway with trust authentication.
    return fmt::format("postgresql://glintway@127.0.0.1:{}/{}", port_, db);
}

void PostgresCluster::createDatabase(const std::string& db) const {
    pqxx::connection c(url());
    // PostgreSQL refuses CREATE DATABASE inside a transaction block, so a plain pqxx::work would
    // fail here.
    pqxx::nontransaction t(c);
    t.exec("CREATE DATABASE " + t.quote_name(db));
}

} // namespace glintway::server::test
