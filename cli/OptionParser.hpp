#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
} // namespace CLI

namespace glintway::cli {

// A program's command line on CLI11, read by the rules both programs' help
// promises: a value follows its option after a space or '=' ("--frames 10",
// "--frames=10", "--name=" for an empty one); a unique start of a long option
// names it ("--head"); the word after an option that takes a value is that
// value, even when it looks like an option; options act in the order given,
// so the later of two choices wins. A mistake throws std::invalid_argument
// with a message for the person typing (main() exits with status 2 on it).
class OptionParser {
public:
    explicit OptionParser(const std::string& program);
    ~OptionParser();
    OptionParser(const OptionParser&) = delete;
    OptionParser& operator=(const OptionParser&) = delete;

    // "-h,--help" and the like; `set` runs each time the flag is given.
    void flag(const std::string& names, std::function<void()> set);
    // An option with a value: `read` gets the text as typed, each time.
    void value(const std::string& names, const std::function<void(const std::string&)>& read);
    // The same on a subcommand (see subcommand()).
    static void flag(CLI::App& on, const std::string& names, std::function<void()> set);
    static void value(CLI::App& on, const std::string& names,
                      const std::function<void(const std::string&)>& read);

    // A command word ("admin", then "list-held" beneath it): the options after
    // it are its own, and those of the commands above it still count.
    [[nodiscard]] CLI::App& subcommand(const std::string& name);
    [[nodiscard]] static CLI::App& subcommand(CLI::App& on, const std::string& name);

    // Reads args (the program's name not among them).
    void parse(const std::vector<std::string>& args);

    // What CLI11 is given: each long option by its full name, "--name=value"
    // as two words. Throws for an ambiguous start and for a value given to a
    // flag or missing after an option; unknown words pass through (parse()
    // names the first one CLI11 leaves over).
    [[nodiscard]] std::vector<std::string> expand(const std::vector<std::string>& args) const;

    // Every long option, "--" and all, in the order declared: the help text
    // is checked against it.
    [[nodiscard]] std::vector<std::string> longNames() const;

private:
    std::unique_ptr<CLI::App> app_;
};

} // namespace glintway::cli
