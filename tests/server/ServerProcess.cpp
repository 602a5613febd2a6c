/*
 * Starts the real server binary as a child process on the loopback address and keeps its log in a
 * temporary folder. The constructor returns only after the child has reported its port through a
 * fifo, so a test can connect at once.
 */
#include "ServerProcess.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace glintway::server::test {

std::string ServerProcess::binary() {
    return GLINTWAY_SERVER_BINARY;
}

ServerProcess::ServerProcess(std::vector<std::string> args, std::chrono::seconds startLimit, int port) {
    std::string templ = (std::filesystem::temp_directory_path() / "glintway-proc-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) {
        throw std::runtime_error("no temporary folder");
    }
    dir_ = templ;
    ChildProcess::Fifo portFile(dir_ + "/port");
    args.insert(args.begin(), binary());
    // Added after the caller's words: a later --port wins over an earlier one.
    args.insert(args.end(),
                {"--host", "127.0.0.1", "--port", std::to_string(port), "--port-file", portFile.path()});
    child_ = std::make_unique<ChildProcess>(std::move(args), dir_ + "/log");
    const auto line = portFile.line(*child_, startLimit);
    if (!line || std::stoi(*line) <= 0) {
        // Tells a child that has already ended from one that is only slow; both messages carry its
        // log.
        if (!child_->running() || child_->wait(std::chrono::milliseconds(0))) {
            throw std::runtime_error("glintway-server ended at start:\n" + log());
        }
        throw std::runtime_error("glintway-server did not listen in time:\n" + log());
    }
    port_ = std::stoi(*line);
}

ServerProcess::~ServerProcess() {
    // The child goes first, as its log lies in the folder removed next.
    child_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void ServerProcess::signal(int sig) const {
    child_->signal(sig);
}

std::optional<int> ServerProcess::wait(std::chrono::seconds limit) {
    return child_->wait(limit);
}

std::string ServerProcess::log() const {
    std::ifstream in(dir_ + "/log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace glintway::server::test
