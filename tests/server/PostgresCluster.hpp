#pragma once

#include <string>

namespace glintway::server::test {

// A throw-away PostgreSQL server of Debian's packages: initdb into a fresh
// folder under /tmp and pg_ctl start on a free loopback port (its socket in
// that folder too), stopped and removed by the destructor. PostgreSQL will
// not run as root, so as root (CI) its commands run as the `postgres` user
// through runuser. Every wait is bounded.
class PostgresCluster {
public:
    // Throws std::runtime_error, with the server's log, when it cannot start.
    PostgresCluster();
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // A URL for the database `db` (made by createDatabase, or "postgres").
    [[nodiscard]] std::string url(const std::string& db = "postgres") const;
    void createDatabase(const std::string& db) const;
    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] const std::string& folder() const { return dir_; }
    // Stops the server (a fast shutdown: its clients' connections drop) and
    // starts it again on the same port with the same data.
    void halt();
    void resume();

private:
    [[nodiscard]] bool launch();
    void stop() noexcept;
    std::string bin_;
    std::string dir_;
    int port_ = 0;
    bool running_ = false;
};

} // namespace glintway::server::test
