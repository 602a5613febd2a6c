#include "StoreFixture.hpp"

#include "server/PostgresStore.hpp"
#include "server/SqliteStore.hpp"

#include <pqxx/pqxx>
#include <sqlite3.h>

#include <stdexcept>
#include <unistd.h>

namespace glintway::server::test {

StoreFixture::StoreFixture(const std::string& kind) : kind_(kind) {
    if (kind == "sqlite") {
        std::string templ = (std::filesystem::temp_directory_path() / "glintway-store-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) {
            throw std::runtime_error("no temporary folder");
        }
        dir_ = templ;
        location_ = (dir_ / "leaderboard.db").string();
    } else {
        cluster_ = std::make_unique<PostgresCluster>();
        location_ = cluster_->url();
    }
    store_ = reopen();
}

StoreFixture::~StoreFixture() {
    store_.reset();
    cluster_.reset();
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

std::unique_ptr<Store> StoreFixture::reopen() const {
    if (kind_ == "sqlite") {
        return std::make_unique<SqliteStore>(location_);
    }
    return std::make_unique<PostgresStore>(location_);
}

void StoreFixture::jumpRunsTo(std::int64_t next) const {
    if (kind_ == "sqlite") {
        sqlite3* db = nullptr;
        if (sqlite3_open(location_.c_str(), &db) != SQLITE_OK) {
            sqlite3_close(db);
            throw std::runtime_error("cannot open " + location_);
        }
        sqlite3_busy_timeout(db, 5000);
        // sqlite_sequence has no key: update the row, or add it.
        const std::string seq = std::to_string(next - 1);
        const std::string sql = "UPDATE sqlite_sequence SET seq = " + seq +
                                " WHERE name = 'runs'; "
                                "INSERT INTO sqlite_sequence (name, seq) SELECT 'runs', " +
                                seq + " WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'runs')";
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
        if (rc != SQLITE_OK) {
            throw std::runtime_error("cannot move the run sequence");
        }
        return;
    }
    pqxx::connection c(location_);
    pqxx::nontransaction t(c);
    t.exec_params("SELECT setval(pg_get_serial_sequence('runs', 'seq'), $1, false)", next);
}

} // namespace glintway::server::test
