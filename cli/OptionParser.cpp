#include "cli/OptionParser.hpp"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace glintway::cli {

namespace {

// The apps whose options count at `scope`: its own, then (a subcommand
// falls through) those of the commands above it.
std::vector<const CLI::App*> chain(const CLI::App* scope) {
    std::vector<const CLI::App*> apps;
    for (const CLI::App* app = scope; app != nullptr; app = app->get_parent()) {
        apps.push_back(app);
        if (!app->get_fallthrough()) {
            break;
        }
    }
    return apps;
}

[[nodiscard]] bool takesValue(const CLI::Option& option) {
    return option.get_items_expected_max() > 0;
}

struct Match {
    const CLI::Option* option = nullptr;
    std::string name; // "--" and the full name
};

// The long option `typed` names, whole or by a unique start; none for an
// unknown name. `word` is the argument as typed, for the message.
Match longOption(const CLI::App* scope, const std::string& typed, const std::string& word) {
    if (typed.empty()) {
        return {};
    }
    std::vector<Match> starts;
    for (const CLI::App* app : chain(scope)) {
        for (const CLI::Option* option : app->get_options()) {
            for (const std::string& name : option->get_lnames()) {
                if (name == typed) {
                    return {option, "--" + name};
                }
            }
            for (const std::string& name : option->get_lnames()) {
                if (name.starts_with(typed)) {
                    starts.push_back({option, "--" + name});
                    break;
                }
            }
        }
    }
    if (starts.size() > 1) {
        std::string names;
        for (const Match& m : starts) {
            names += (names.empty() ? "" : ", ") + m.name;
        }
        throw std::invalid_argument(fmt::format("ambiguous option '{}': {}", word, names));
    }
    return starts.empty() ? Match{} : starts.front();
}

const CLI::Option* shortOption(const CLI::App* scope, char letter) {
    for (const CLI::App* app : chain(scope)) {
        for (const CLI::Option* option : app->get_options()) {
            if (option->check_sname(std::string(1, letter))) {
                return option;
            }
        }
    }
    return nullptr;
}

const CLI::App* subcommandNamed(const CLI::App* scope, const std::string& word) {
    const auto found = scope->get_subcommands([&](const CLI::App* sub) { return sub->check_name(word); });
    return found.empty() ? nullptr : found.front();
}

std::string unknown(const std::string& word) {
    return fmt::format("unknown option '{}' (see --help)", word);
}

} // namespace

OptionParser::OptionParser(const std::string& program) : app_(std::make_unique<CLI::App>("", program)) {
    // Each program prints its own help text.
    app_->set_help_flag();
    // Words no option takes are named by parse(), the first one on the line.
    app_->allow_extras();
}

OptionParser::~OptionParser() = default;

void OptionParser::flag(const std::string& names, std::function<void()> set) {
    flag(*app_, names, std::move(set));
}

void OptionParser::value(const std::string& names, const std::function<void(const std::string&)>& read) {
    value(*app_, names, read);
}

// Callbacks run as each option is read, so options act in command-line order.
void OptionParser::flag(CLI::App& on, const std::string& names, std::function<void()> set) {
    on.add_flag_callback(names, std::move(set))->trigger_on_parse();
}

void OptionParser::value(CLI::App& on, const std::string& names,
                         const std::function<void(const std::string&)>& read) {
    on.add_option_function<std::string>(names, read)->trigger_on_parse();
}

CLI::App& OptionParser::subcommand(const std::string& name) {
    return subcommand(*app_, name);
}

CLI::App& OptionParser::subcommand(CLI::App& on, const std::string& name) {
    CLI::App& sub = *on.add_subcommand(name);
    sub.set_help_flag();
    sub.allow_extras();
    sub.fallthrough();
    return sub;
}

std::vector<std::string> OptionParser::expand(const std::vector<std::string>& args) const {
    std::vector<std::string> words;
    words.reserve(args.size() + 1);
    const CLI::App* scope = app_.get();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--") {
            // The rest is no option (CLI11 leaves it over).
            words.insert(words.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        }
        if (word.starts_with("--")) {
            const auto equals = word.find('=');
            const Match m =
                longOption(scope, word.substr(2, equals == std::string::npos ? equals : equals - 2), word);
            if (m.option == nullptr) {
                words.push_back(word);
            } else if (!takesValue(*m.option)) {
                if (equals != std::string::npos) {
                    throw std::invalid_argument(fmt::format("{} takes no value, not '{}'", m.name, word));
                }
                words.push_back(m.name);
            } else {
                words.push_back(m.name);
                if (equals != std::string::npos) {
                    words.push_back(word.substr(equals + 1));
                } else if (i + 1 < args.size()) {
                    words.push_back(args[++i]);
                } else {
                    throw std::invalid_argument(fmt::format("{} needs a value", m.name));
                }
            }
            continue;
        }
        words.push_back(word);
        if (word.size() == 2 && word[0] == '-') {
            // "-p 80": the next word is the value, whatever it looks like.
            if (const CLI::Option* option = shortOption(scope, word[1]);
                option != nullptr && takesValue(*option)) {
                if (i + 1 >= args.size()) {
                    throw std::invalid_argument(fmt::format("{} needs a value", word));
                }
                words.push_back(args[++i]);
            }
        } else if (const CLI::App* sub = subcommandNamed(scope, word); sub != nullptr) {
            scope = sub;
        }
    }
    return words;
}

void OptionParser::parse(const std::vector<std::string>& args) {
    std::vector<std::string> words = expand(args);
    // CLI11 reads its vector from the back.
    std::reverse(words.begin(), words.end());
    try {
        app_->parse(words);
    } catch (const CLI::ParseError& e) {
        // The rules above leave CLI11 little to refuse; its own words then.
        throw std::invalid_argument(e.what());
    }
    bool endOfOptions = false;
    for (const std::string& word : app_->remaining(true)) {
        // The first "--" ends the options; a word after it is still no option of ours.
        if (word == "--" && !endOfOptions) {
            endOfOptions = true;
            continue;
        }
        throw std::invalid_argument(unknown(word));
    }
}

std::vector<std::string> OptionParser::longNames() const {
    std::vector<std::string> names;
    for (const CLI::Option* option : std::as_const(*app_).get_options()) {
        for (const std::string& name : option->get_lnames()) {
            names.push_back("--" + name);
        }
    }
    return names;
}

} // namespace glintway::cli
