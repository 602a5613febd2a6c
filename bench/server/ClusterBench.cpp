// Read scaling: three glintway-server processes against one, on the same
// PostgreSQL (started for the benchmark), each process held to one core of
// its own (sched affinity), the load spread over them as a balancer would.
// BM_ClusterReads: the top 10 of a board of 10,000 players read from the
// database every time: reads a second with one process and with three, and
// their ratio beside its floor (2.4: 80 % of linear). Also with pages kept a
// second (as served), where one core's figure is given (three outrun the
// load generator).
#include "BenchBoard.hpp"
#include "HttpLoad.hpp"

#include "../../tests/server/ChildProcess.hpp"
#include "../../tests/server/PostgresCluster.hpp"
#include "server/PostgresStore.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <thread>

namespace {

using namespace glintway;
using namespace glintway::server;
using glintway::server::bench::BenchBoard;
using glintway::server::bench::HttpLoad;
namespace fs = std::filesystem;

#ifdef GLINTWAY_SERVER_BINARY

// The cores this process may use, highest first: the servers take these.
std::vector<int> cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    std::vector<int> out;
    for (int c = CPU_SETSIZE - 1; c >= 0; --c) {
        if (CPU_ISSET(c, &set)) {
            out.push_back(c);
        }
    }
    return out;
}

class Server {
public:
    Server(const std::string& postgres, int core, bool pages, const fs::path& dir, int index) {
        test::ChildProcess::Fifo port((dir / fmt::format("port-{}", index)).string());
        std::vector<std::string> argv{"taskset",
                                      "-c",
                                      std::to_string(core),
                                      GLINTWAY_SERVER_BINARY,
                                      "--postgres",
                                      postgres,
                                      "--port",
                                      "0",
                                      "--port-file",
                                      port.path(),
                                      "--io-threads",
                                      "1",
                                      "--db-connections",
                                      "4",
                                      "--verify-workers",
                                      "1",
                                      "--rate-address",
                                      "0",
                                      "--access-log",
                                      "none",
                                      "--max-connections-per-address",
                                      "100000",
                                      "--page-cache",
                                      pages ? "1" : "0"};
        child_ = std::make_unique<test::ChildProcess>(std::move(argv),
                                                      (dir / fmt::format("log-{}", index)).string());
        const auto line = port.line(*child_, std::chrono::seconds(30));
        if (!line) {
            throw std::runtime_error("a server did not start");
        }
        port_ = std::stoi(*line);
    }
    ~Server() {
        child_->signal(SIGTERM);
        (void)child_->wait(std::chrono::seconds(10));
    }
    [[nodiscard]] int port() const { return port_; }

private:
    std::unique_ptr<test::ChildProcess> child_;
    int port_ = 0;
};

void BM_ClusterReads(benchmark::State& state) {
    const bool pages = state.range(0) == 1;
    const auto allowed = cores();
    if (allowed.size() < 6) {
        state.SkipWithError("needs 6 cores: 3 for the servers, the rest for PostgreSQL and the load");
        return;
    }
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    // This process (the load, and PostgreSQL started from it) keeps off the
    // servers' three cores.
    cpu_set_t others;
    CPU_ZERO(&others);
    for (std::size_t i = 3; i < allowed.size(); ++i) {
        CPU_SET(allowed[i], &others);
    }
    cpu_set_t before;
    sched_getaffinity(0, sizeof before, &before);
    sched_setaffinity(0, sizeof others, &others);
    static std::unique_ptr<test::PostgresCluster> cluster;
    if (!cluster) {
        cluster = std::make_unique<test::PostgresCluster>();
        { PostgresStore migrate(cluster->url(), 1); }
        BenchBoard::fillPostgres(cluster->url(), "colours", 10'000);
    }
    const auto dir = fs::temp_directory_path() / fmt::format("glintway-cluster-bench-{}", ::getpid());
    fs::create_directories(dir);
    auto readsWith = [&](int processes) {
        std::vector<std::unique_ptr<Server>> servers;
        std::vector<int> ports;
        for (int i = 0; i < processes; ++i) {
            servers.push_back(std::make_unique<Server>(cluster->url(), allowed[static_cast<std::size_t>(i)],
                                                       pages, dir, i));
            ports.push_back(servers.back()->port());
        }
        HttpLoad::Options l;
        l.ports = ports;
        l.connections = 256;
        // The load must outrun three server cores: most of the others.
        l.threads = static_cast<int>(std::min<std::size_t>(8, allowed.size() - 4));
        l.duration = std::chrono::milliseconds(3000);
        l.request = [](int, std::uint64_t) {
            return std::string("GET /v1/boards/colours?limit=10 HTTP/1.1\r\nHost: bench\r\n\r\n");
        };
        const auto r = HttpLoad::run(l);
        return std::make_pair(r.perSecond(200), r.percentile(0.99));
    };
    std::pair<double, double> one;
    std::pair<double, double> three;
    for (auto _ : state) {
        one = readsWith(1);
        three = readsWith(3);
    }
    fs::remove_all(dir);
    sched_setaffinity(0, sizeof before, &before);
    const double scaling = one.first > 0 ? three.first / one.first : 0;
    state.counters["one_per_s"] = one.first;
    state.counters["three_per_s"] = three.first;
    state.counters["one_p99_ms"] = one.second;
    state.counters["three_p99_ms"] = three.second;
    state.counters["scaling"] = scaling;
    if (pages) {
        // A page kept in memory costs a server core less than the load costs
        // its own: three of them outrun this machine's load generator, and
        // the figure is the load's limit, not the servers'.
        state.SetLabel(
            fmt::format("top 10, pages kept 1 s, 256 connections, a core a process: {:.0f} a second on "
                        "one core; with three, the load's own limit",
                        one.first));
        return;
    }
    state.counters["floor_scaling"] = 2.4;
    state.SetLabel(fmt::format("top 10, every read from PostgreSQL, 256 connections, a core a process: {}",
                               scaling >= 2.4 ? "ok" : "BELOW FLOOR"));
}
BENCHMARK(BM_ClusterReads)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("pages")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

#endif

} // namespace
