#pragma once

#include "PostgresCluster.hpp"
#include "server/Store.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace glintway::server::test {

// A fresh store of either kind: SQLite in a temporary file, or PostgreSQL on
// a cluster of its own (started for the test, stopped after it).
class StoreFixture {
public:
    explicit StoreFixture(const std::string& kind);
    ~StoreFixture();

    [[nodiscard]] Store& store() { return *store_; }
    // Opens the same database again (a restart of the server).
    [[nodiscard]] std::unique_ptr<Store> reopen() const;
    [[nodiscard]] const std::string& kind() const { return kind_; }
    // What the server takes: a file for --db or a URL for --postgres.
    [[nodiscard]] const std::string& location() const { return location_; }
    [[nodiscard]] PostgresCluster* cluster() { return cluster_.get(); }
    // Moves the run sequence on, so the next run's seq is `next` (runs far
    // apart in the board's key order, as after years of runs).
    void jumpRunsTo(std::int64_t next) const;

private:
    std::string kind_;
    std::filesystem::path dir_;
    std::unique_ptr<PostgresCluster> cluster_;
    std::string location_;
    std::unique_ptr<Store> store_;
};

} // namespace glintway::server::test
