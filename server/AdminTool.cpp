/*
 * Runs one moderation command from the command line against the server's store. The arguments
 * before the word "admin" are read as server options and choose the store; those after it become a
 * command whose name, argument count and reason are checked before a store is opened. The command
 * then goes to Moderation, and its result is printed and turned into an exit code: 2 for a mistake
 * on the command line, 1 for a failure, 0 otherwise.
 */
#include "server/AdminTool.hpp"

#include "server/Moderation.hpp"
#include "server/PostgresStore.hpp"
#include "server/ServerOptions.hpp"
#include "server/SqliteStore.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

namespace glintway::server {

namespace {

// A command line that has passed parse. The arguments leave out the command's own name, and an
// empty reason stands for one that was not given.
struct Command {
    std::string name;
    std::vector<std::string> args;
    std::string reason;
    std::optional<std::string> records;
    std::size_t limit = 100;
};

// Commands that change something need a reason for the audit.
const std::map<std::string, std::size_t>& arity() {
    // The known commands and how many arguments they take. A new command needs an entry here, a
    // branch in main and, if it alters the store, a place in changes; without the branch in main
    // it would fall through to the audit listing.
    static const std::map<std::string, std::size_t> commands{
        {"list-held", 0},  {"approve", 1},      {"remove", 1}, {"ban", 1},          {"unban", 1},
        {"rename", 2},     {"reset-board", 1},  {"erase", 1},  {"export-board", 1}, {"export-player", 1},
        {"export-run", 1}, {"revoke-token", 1}, {"audit", 0},  {"help", 0},
    };
    return commands;
}

bool changes(const std::string& command) {
    return command == "approve" || command == "remove" || command == "ban" || command == "unban" ||
           command == "rename" || command == "reset-board" || command == "erase" || command == "revoke-token";
}

// Reads from the word after "admin". Options may stand before, between or after the plain words,
// which are collected in order: the first is the command, the rest are its arguments.
Command parse(const std::vector<std::string>& args, std::size_t from) {
    Command c;
    std::vector<std::string> words;
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument whatever it looks like, so "--reason --limit" gives the reason
        // "--limit". It moves the loop's index past the value, while the reference to the option's
        // own text stays good for the error message.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) {
                throw std::invalid_argument(fmt::format("{} needs a value", a));
            }
            return args[++i];
        };
        if (a == "--reason") {
            c.reason = value();
        } else if (a == "--records") {
            c.records = value();
        } else if (a == "--limit") {
            const std::string& v = value();
            try {
                std::size_t used = 0;
                const long long n = std::stoll(v, &used);
                // stoll stops at the first character it cannot use: "50x" gives 50 with 2 of 3
                // characters used, and is refused here.
                if (used != v.size() || n < 1 || n > 1'000'000) {
                    throw std::invalid_argument(v);
                }
                c.limit = static_cast<std::size_t>(n);
            } catch (const std::exception&) {
                // Replaces the throw above as well as stoll's own errors, for text without a
                // number and for numbers too large, with one message.
                throw std::invalid_argument(
                    fmt::format("--limit takes a whole number from 1 to 1000000, not '{}'", v));
            }
        } else if (a.starts_with("--")) {
            throw std::invalid_argument(fmt::format("unknown admin option '{}'", a));
        } else {
            words.push_back(a);
        }
    }
    if (words.empty()) {
        throw std::invalid_argument("admin needs a command (glintway-server admin help)");
    }
    c.name = words.front();
    c.args.assign(words.begin() + 1, words.end());
    const auto it = arity().find(c.name);
    if (it == arity().end()) {
        throw std::invalid_argument(
            fmt::format("unknown admin command '{}' (glintway-server admin help)", c.name));
    }
    // main indexes the arguments without looking at their number, and relies on this check.
    if (c.args.size() != it->second) {
        throw std::invalid_argument(fmt::format("{} takes {} argument(s)", c.name, it->second));
    }
    // An empty text after --reason counts as no reason.
    if (changes(c.name) && c.reason.empty()) {
        throw std::invalid_argument(
            fmt::format("{} needs --reason TEXT (it goes to the audit table)", c.name));
    }
    return c;
}

// Prints a result and gives the exit code. The result's type picks the form: JSON is indented, a
// list goes out one item a line, and other values are streamed as they are. A "bad_argument" error
// exits with 2, like a mistake found while parsing.
template <class T>
int report(const Result<T>& r, std::ostream& out, std::ostream& err) {
    if (!r) {
        err << "glintway-server admin: " << r.error().message << '\n';
        return r.error().code == "bad_argument" ? 2 : 1;
    }
    if constexpr (std::is_same_v<T, nlohmann::json>) {
        out << r.value().dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        for (const auto& line : r.value()) {
            out << line << '\n';
        }
    } else {
        out << r.value() << '\n';
    }
    return 0;
}

} // namespace

// For "--db admin admin audit", the first "admin" leaves "--db" without its value, so the parse
// throws and the search goes on; before the second stands "--db admin", which parses, and its
// index 2 is returned.
std::optional<std::size_t> AdminTool::commandAt(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "admin") {
            continue;
        }
        // "admin" as the value of an option (--db admin) leaves what comes
        // before it unreadable as options.
        try {
            (void)ServerOptions::parse(
                std::vector<std::string>(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(i)));
            return i;
        } catch (const std::invalid_argument&) {
        }
    }
    return std::nullopt;
}

std::string AdminTool::usage() {
    return R"(glintway-server [--db FILE | --postgres URL] admin COMMAND [ARGS] [--reason TEXT]

Moderation on the server's store (no network port needed). Every command is
written to the audit table with its time, --reason and what it changed;
commands that change something need --reason.

  list-held [--records DIR]   one held run a line: its id, board, player, score,
                              why it is held, its input measures, how to watch it
                              (with --records, each record is written to DIR/RUN.run)
  approve RUN                 a held run goes on its board
  remove RUN                  a run leaves its board for good; the player's later
                              runs are held for review
  ban PLAYER, unban PLAYER    a ban hides the player's entries and refuses their runs
  rename PLAYER NAME          a new name (the rules of names apply)
  reset-board BOARD           every run and entry of the board goes
  erase PLAYER                the player and all their runs, entries and tickets
  export-board BOARD          the board's entries and runs, as JSON on standard output
  export-player PLAYER        all the server holds of a player, as JSON
  export-run RUN              a run's record, for glintway --replay FILE
  revoke-token PLAYER         the player's token stops working
  audit [--limit N]           the newest audit rows (default 100), the newest last
)";
}

int AdminTool::main(const std::vector<std::string>& args, std::size_t at, std::ostream& out,
                    std::ostream& err) {
    ServerOptions options;
    Command c;
    try {
        // Cuts at the same place that commandAt tried, so the word "admin" itself is in neither
        // half.
        options = ServerOptions::parse(
            std::vector<std::string>(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(at)));
        c = parse(args, at + 1);
    } catch (const std::invalid_argument& e) {
        err << "glintway-server admin: " << e.what() << '\n';
        return 2;
    }
    // Answered before a store is opened, so the help works without a database.
    if (c.name == "help") {
        out << usage();
        return 0;
    }
    std::unique_ptr<Store> store;
    try {
        if (options.postgres) {
            store = std::make_unique<PostgresStore>(*options.postgres, 2);
        } else {
            // A mistyped path must not make an empty database to moderate.
            if (!std::filesystem::exists(options.db)) {
                err << "glintway-server admin: no database " << options.db << " (--db FILE)\n";
                return 1;
            }
            store = std::make_unique<SqliteStore>(options.db, 2);
        }
        Moderation m(*store);
        // The indexes used below are within range because parse has compared the number of
        // arguments with the table.
        const auto& a = c.args;
        if (c.name == "list-held") {
            // Commands that only read pass the reason on too; it may be empty for them, as parse
            // asks for one just where something changes.
            return report(m.listHeld(c.reason, c.records, c.limit), out, err);
        }
        if (c.name == "approve") {
            return report(m.approve(a[0], c.reason), out, err);
        }
        if (c.name == "remove") {
            return report(m.remove(a[0], c.reason), out, err);
        }
        if (c.name == "ban") {
            return report(m.ban(a[0], c.reason), out, err);
        }
        if (c.name == "unban") {
            return report(m.unban(a[0], c.reason), out, err);
        }
        if (c.name == "rename") {
            return report(m.rename(a[0], a[1], c.reason), out, err);
        }
        if (c.name == "reset-board") {
            return report(m.resetBoard(a[0], c.reason), out, err);
        }
        if (c.name == "erase") {
            return report(m.erase(a[0], c.reason), out, err);
        }
        if (c.name == "export-board") {
            return report(m.exportBoard(a[0], c.reason), out, err);
        }
        if (c.name == "export-player") {
            return report(m.exportPlayer(a[0], c.reason), out, err);
        }
        if (c.name == "export-run") {
            return report(m.exportRun(a[0], c.reason), out, err);
        }
        if (c.name == "revoke-token") {
            return report(m.revokeToken(a[0], c.reason), out, err);
        }
        // audit
        const auto rows = m.audit(c.limit);
        // The rows need Moderation::line to become text, so they are printed here and not through
        // report. An error here exits with 1 whatever its code.
        if (!rows) {
            err << "glintway-server admin: " << rows.error().message << '\n';
            return 1;
        }
        for (const auto& row : *rows) {
            out << Moderation::line(row) << '\n';
        }
        return 0;
    } catch (const std::exception& e) {
        // Catches what the store's opening throws as well as what a command throws, so both end as
        // a message and exit code 1.
        err << "glintway-server admin: " << e.what() << '\n';
        return 1;
    }
}

} // namespace glintway::server
