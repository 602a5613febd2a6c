#include "StoreFixture.hpp"

#include "server/PostgresStore.hpp"
#include "server/SqliteStore.hpp"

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

} // namespace glintway::server::test
