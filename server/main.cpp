// glintway-server: the leaderboard. See server/README.md.
#include "contract/GameVersion.hpp"
#include "server/AdminTool.hpp"
#include "server/LeaderboardServer.hpp"
#include "server/PostgresStore.hpp"
#include "server/ServerLog.hpp"
#include "verify/RunVerifier.hpp"

#include <fmt/format.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>

using namespace glintway;
using namespace glintway::server;

namespace {

// Moderation: `glintway-server [--db FILE | --postgres URL] admin COMMAND ...`
// runs one command on the store and exits (AdminTool).
std::optional<int> adminCommand(const std::vector<std::string>& args) {
    const auto at = AdminTool::commandAt(args);
    if (!at) {
        return std::nullopt;
    }
    ServerLog::setQuiet(true);
    return AdminTool::main(args, *at, std::cout, std::cerr);
}

} // namespace

int main(int argc, char** argv) {
    if (const auto done = adminCommand(std::vector<std::string>(argv + 1, argv + argc))) {
        return *done;
    }
    ServerOptions options;
    try {
        options = ServerOptions::parse(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "glintway-server: %s\n", e.what());
        return 2;
    }
    if (options.help) {
        std::fputs(ServerOptions::usage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("glintway-server %s\n", std::string(GameVersion::current()).c_str());
        return 0;
    }

    // SIGTERM and SIGINT are taken by one thread with sigwait, so every other
    // thread (the listener's, the replay workers) runs on undisturbed.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A client that hangs up while its answer is written must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Every connection is a descriptor: take all the system allows.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    try {
        LeaderboardServer server(options, [](const RunRecord& record, const RunVerifier::Limits& limits) {
            return RunVerifier::replay(record, limits);
        });
        const int port = server.bind();
        if (options.portFile) {
            std::ofstream(*options.portFile) << port << '\n';
        }
        const std::string where = options.postgres
                                      ? fmt::format("postgres {}", PostgresStore::redacted(*options.postgres))
                                      : fmt::format("sqlite {}", options.db);
        std::printf("glintway-server listening on %s (%s)\n", server.url().c_str(), where.c_str());
        std::fflush(stdout);
        ServerLog::info(fmt::format("listening on {} ({})", server.url(), where));

        std::atomic<bool> done{false};
        std::thread stopper([&] {
            int sig = 0;
            sigwait(&signals, &sig);
            if (done) {
                return;
            }
            ServerLog::info(fmt::format("signal {}: finishing the requests in flight", sig));
            server.stop(); // noticed even before run() starts
        });
        const bool ok = server.run();
        done = true;
        // Wake the stopper if no signal came.
        // (SIGTERM is blocked and waited for there: it wakes the thread, it does not end it.)
        pthread_kill(stopper.native_handle(), SIGTERM); // NOLINT(bugprone-bad-signal-to-kill-thread)
        stopper.join();
        ServerLog::info(ok ? "stopped" : "the listener failed");
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        ServerLog::error(e.what());
        return 1;
    }
}
