// The shipped tables: the three sources agree with each other and with every
// id the game's code asks for, and the packed tables the build made say the
// same as their sources.

#include "LocTestSupport.hpp"

#include "localisation/GTXTStorageLoc.hpp"
#include "localisation/TXTFactory.hpp"
#include "tests/TestWorld.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using glintway::GTXTStorageLoc;

namespace {

// Parses the source tables in assets/loc with a strict reader of its own and collects, by regular
// expression, the ids written as string literals in the C++ code. The table tests hold these two
// against each other: ids against ids, and placeholders against the arguments a text is given. The
// packed tables are loaded through TXTFactory into a GTXTStorageLoc and compared with the same
// parsed sources, so readSource is the reference for both kinds of check.
const char* const kLanguages[] = {"en", "zh", "zh_tw"};
// Folders below GLINTWAY_SOURCE_DIR. An id written only in a folder not listed here goes
// unchecked, so a new code folder that asks for texts belongs in this list.
const char* const kScannedFolders[] = {"app", "ui", "game", "services", "localisation"};

// Ids the code requests without a label: the share text and its title.
const std::set<std::string> kRequiredIds{"title", "share_desc"};

using Table = std::map<std::string, std::string>;

// Reads a source table strictly: the header, LF line ends, two fields, no
// duplicates. Faults are reported as test failures.
Table readSource(const std::string& lang) {
    const fs::path file = fs::path(GLINTWAY_SOURCE_DIR) / "assets" / "loc" / (lang + ".tsv");
    const std::string text = loctest::readFile(file);
    Table table;
    // EXPECT and not ASSERT, whose bare return does not compile in a function returning a value.
    // Reading goes on after a fault, so one run can report several. This check also fails an empty
    // file, on which the loop below never runs.
    EXPECT_TRUE(text.ends_with('\n')) << file;
    EXPECT_EQ(text.find('\r'), std::string::npos) << file << ": CR in the file";
    std::size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        const auto lf = text.find('\n', start);
        const std::string line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
        // Moved on before the checks below can continue, or a bad line would be read forever.
        // After the final LF start equals the size, so the closing line end gives no extra empty
        // row.
        start = lf == std::string::npos ? text.size() : lf + 1;
        ++number;
        if (number == 1) {
            EXPECT_EQ(line, "id\tval") << file;
            continue;
        }
        const auto tab = line.find('\t');
        // Exactly one tab is wanted, so an empty line fails here too. A row with an id, a tab and
        // nothing more passes; its empty text is caught by TheThreeTablesHaveTheSameIds.
        if (tab == std::string::npos || line.find('\t', tab + 1) != std::string::npos) {
            ADD_FAILURE() << file << ":" << number << ": not id<TAB>val";
            continue;
        }
        const std::string id = line.substr(0, tab);
        EXPECT_FALSE(id.empty()) << file << ":" << number;
        // emplace does not overwrite: after a duplicate the first text stays in the table and the
        // second is only reported.
        EXPECT_TRUE(table.emplace(id, line.substr(tab + 1)).second)
            << file << ":" << number << ": duplicate " << id;
    }
    return table;
}

// Localisation ids written as literals: `locID = "..."`, `Lang("...")` and
// `LangTextMesh("...")` (also through addComponent), `Get("...")`, and the
// scene's `Texts::get("...")` and `Texts::format("...", ...)`.
std::set<std::string> idsIn(const std::string& source) {
    // The raw strings need the delimiter "re" because the patterns themselves contain )" and would
    // end early. \s also matches line breaks, so a call split over two lines is found. The
    // optional \w+ after Lang admits a named variable, as in Lang rate("rate_now"). A literal with
    // a backslash in it is not matched.
    static const std::regex patterns[] = {
        std::regex(R"re(\bTexts::(?:get|format)\s*\(\s*"([^"\\]*)")re"),
        std::regex(R"re(\blocID\s*=\s*"([^"\\]*)")re"),
        std::regex(R"re(addComponent\s*<\s*(?:glintway::)?Lang(?:TextMesh)?\s*>\s*\(\s*"([^"\\]*)")re"),
        std::regex(R"re(\bLang(?:TextMesh)?\s*(?:\w+\s*)?[({]\s*"([^"\\]*)")re"),
        std::regex(R"re(\bGet\s*\(\s*"([^"\\]*)")re"),
    };
    std::set<std::string> ids;
    for (const std::regex& re : patterns) {
        for (auto it = std::sregex_iterator(source.begin(), source.end(), re); it != std::sregex_iterator();
             ++it) {
            ids.insert((*it)[1].str());
        }
    }
    return ids;
}

// Compares the whole set, so it fails on a missed form as well as on an extra match. The last
// three lines of the sample are the near misses: getString, GetComponent and sendMessage must give
// no id.
TEST(LocIdScanner, FindsEveryFormOfUse) {
    const std::string source = R"cpp(
        label.locID = "play_color";
        lang->locID="play_shape";
        obj.addComponent<Lang>("best");
        obj.addComponent<glintway::Lang>(
            "games_played");
        obj.addComponent<glintway::LangTextMesh>("score", mesh);
        Lang rate("rate_now");
        auto l = glintway::Lang{"rate_later"};
        const auto t = GTXTStorageLoc::Instance->Get("title", {});
        desc = storage.Get( "share_desc", {score, title});
        line = Texts::get("board_local") + Texts::format( "board_players", {of});
        prefs.getString("PlayerName");   // not a loc id
        GetComponent<Text>();
        obj.sendMessage("OnPlayClicked");
    )cpp";
    EXPECT_EQ(idsIn(source),
              (std::set<std::string>{"play_color", "play_shape", "best", "games_played", "score", "rate_now",
                                     "rate_later", "title", "share_desc", "board_local", "board_players"}));
}

// Maps each id to the files that mention it, for use in failure messages. The scan works on raw
// text, so an id in a commented-out call counts as used.
std::map<std::string, std::set<std::string>> idsUsedByTheCode() {
    std::map<std::string, std::set<std::string>> where; // id -> files
    for (const char* folder : kScannedFolders) {
        const fs::path dir = fs::path(GLINTWAY_SOURCE_DIR) / folder;
        // recursive_directory_iterator throws on a folder that does not exist, so such a folder is
        // skipped and adds no ids.
        if (!fs::is_directory(dir)) {
            continue;
        }
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) {
                continue;
            }
            for (const std::string& id : idsIn(loctest::readFile(entry.path()))) {
                where[id].insert(fs::relative(entry.path(), GLINTWAY_SOURCE_DIR).string());
            }
        }
    }
    for (const std::string& id : kRequiredIds) {
        where[id].insert("(share texts)");
    }
    return where;
}

TEST(LocTables, EveryIdTheCodeUsesIsInEveryTable) {
    const auto used = idsUsedByTheCode();
    for (const char* lang : kLanguages) {
        const Table table = readSource(lang);
        for (const auto& [id, files] : used) {
            // files is never empty, because an id enters the map only together with a file name or
            // the "(share texts)" note; that makes *files.begin() valid.
            EXPECT_TRUE(table.contains(id))
                << "\"" << id << "\" is missing from " << lang << ".tsv (used in " << *files.begin() << ")";
        }
    }
}

TEST(LocTables, TheThreeTablesHaveTheSameIds) {
    std::map<std::string, std::set<std::string>> ids;
    for (const char* lang : kLanguages) {
        for (const auto& [id, val] : readSource(lang)) {
            ids[lang].insert(id);
            EXPECT_FALSE(val.empty()) << lang << ": \"" << id << "\" has no text";
        }
    }
    for (const char* lang : kLanguages) {
        for (const char* other : kLanguages) {
            std::vector<std::string> missing;
            // set_difference needs sorted ranges, which std::set provides. It works one way only,
            // so the loops take each pair in both orders: if en has {a, b} and zh has {a}, en
            // against zh gives b, while zh against en gives nothing.
            std::set_difference(ids[lang].begin(), ids[lang].end(), ids[other].begin(), ids[other].end(),
                                std::back_inserter(missing));
            EXPECT_TRUE(missing.empty()) << other << ".tsv lacks " << ::testing::PrintToString(missing)
                                         << " that " << lang << ".tsv has";
        }
    }
}

// Labels are formatted with an empty argument list, so only the texts the
// game formats with arguments may hold placeholders, each the ones it is
// given in every language: the share text the score (0) and the title (1),
// the screenshot toast the file name (0), the save notice its reason (0).
const std::map<std::string, std::set<std::string>>& formattedTexts() {
    static const std::map<std::string, std::set<std::string>> kTexts = {
        {"share_desc", {"0", "1"}},
        {"toast_screenshot", {"0"}},
        {"save_not_saved", {"0"}},
        {"board_players", {"0"}},          // players on the board
        {"board_daily", {"0", "1", "2"}},  // the date, players, tries today
        {"board_players", {"0"}},          // players on the board
        {"board_daily", {"0", "1", "2"}},  // the date, players, tries today
        {"board_daily_local", {"0", "1"}}, // the date, tries today
        {"daily_tries", {"0"}},
        {"row_unranked", {"0"}},                     // the name
        {"upload_accepted", {"0", "1"}},             // rank, of
        {"upload_refused", {"0"}},                   // the reason
        {"send_confirm_run", {"0", "1"}},            // the score, the board
        {"upload_not_sent", {"0"}},                  // why ("HTTP 403")
        {"toast_leaderboard_file_set_aside", {"0"}}, // the file's name
        {"toast_leaderboard_runs_waiting", {"0"}},   // how many
        {"toast_run_sent", {"0", "1"}},              // rank, of
        {"miss_needed", {"0"}},                      // what the gate needed
        {"send_confirm_run_one", {"0", "1"}},
        {"watch_line", {"0", "1", "2"}}, // name, score, board
        {"toast_run_copied", {"0"}},     // the link
        {"toast_run_link", {"0"}},
        {"language_setting", {"0"}}, // the language's own name
        {"daily_streak", {"0"}},     // days
        {"daily_streak_one", {"0"}},
        {"daily_next", {"0"}}, // the time left
    };
    return kTexts;
}

TEST(LocTables, PlaceholdersFitHowEachTextIsShown) {
    const std::regex placeholder(R"(\{(\d+)\})");
    for (const char* lang : kLanguages) {
        const Table table = readSource(lang);
        for (const auto& [id, val] : table) {
            std::string text = val;
            // Drops escaped opening braces first, since {{0}} shows a literal {0} and takes no
            // argument. For example "{{0}} {1}" becomes "0}} {1}", in which only placeholder 1 is
            // found.
            for (auto p = text.find("{{"); p != std::string::npos; p = text.find("{{", p)) {
                text.erase(p, 2);
            }
            std::set<std::string> found;
            for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder);
                 it != std::sregex_iterator(); ++it) {
                found.insert((*it)[1].str());
            }
            const auto formatted = formattedTexts().find(id);
            // An id without an entry must have no placeholders at all. Sets are compared, so a
            // translation may reorder or repeat a placeholder but not drop or add one.
            const std::set<std::string> want =
                formatted != formattedTexts().end() ? formatted->second : std::set<std::string>{};
            EXPECT_EQ(found, want) << lang << ": \"" << id << "\" = " << val;
        }
    }
}

// The fixture's SetUp points the assets path at the built tables, which lets ResourcesLoad find
// them by a relative name such as loc/loc_en.
class PackedTables : public loctest::BuiltTablesWorld {};

TEST_F(PackedTables, SayTheSameAsTheirSourcesAndFormatAsShown) {
    for (const char* lang : kLanguages) {
        SCOPED_TRACE(lang);
        GTXTStorageLoc storage;
        glintway::TXTFactory::ResourcesLoad(std::string("loc/loc_") + lang, storage, {});
        const Table source = readSource(lang);
        ASSERT_EQ(storage.mDataDic.size(), source.size());
        for (const auto& [id, val] : source) {
            ASSERT_TRUE(storage.mDataDic.contains(id)) << id;
            EXPECT_EQ(storage.mDataDic.at(id).val, val) << id;
            if (id == "share_desc") {
                const std::string shared = storage.Get(id, {"1 234", "<title>"});
                EXPECT_NE(shared.find("1 234"), std::string::npos) << shared;
                EXPECT_NE(shared.find("<title>"), std::string::npos) << shared;
            } else if (id == "toast_screenshot") {
                const std::string said = storage.Get(id, {"screencapture_1.png"});
                EXPECT_NE(said.find("screencapture_1.png"), std::string::npos) << said;
            } else if (id == "save_not_saved") {
                const std::string notice = storage.Get(id, {"<reason>"});
                EXPECT_NE(notice.find("<reason>"), std::string::npos) << notice;
            } else if (const auto formatted = formattedTexts().find(id);
                       formatted != formattedTexts().end()) {
                std::vector<std::string> args;
                for (std::size_t i = 0; i < formatted->second.size(); ++i) {
                    args.push_back("<" + std::to_string(i) + ">");
                }
                std::string shown;
                EXPECT_NO_THROW(shown = storage.Get(id, args)) << id;
                for (const std::string& a : args) {
                    EXPECT_NE(shown.find(a), std::string::npos) << id << ": " << shown;
                }
            } else {
                EXPECT_NO_THROW((void)storage.Get(id, {})) << id;
            }
        }
    }
    EXPECT_FALSE(world().log().contains("DUPLICATE"));
    EXPECT_EQ(world().log().errorCount(), 0u);
}

// Both key ranges are in use, so the reader's sign-extension is exercised by
// the real tables and not only by the unit cases.
TEST(PackedTablesKeys, AtLeastOneTableUsesHighKeyBytes) {
    // The first two bytes of a packed table are its keys. One key of 0x80 or more, in any one
    // table, is enough.
    bool high = false;
    for (const char* lang : kLanguages) {
        const std::string bytes =
            loctest::readFile(fs::path(GLINTWAY_TEST_ASSET_DIR) / "loc" / (std::string("loc_") + lang));
        ASSERT_GE(bytes.size(), 20u) << lang;
        // Where plain char is signed, 0xb1 reads as -79 and could never reach 0x80; the cast makes
        // it 177.
        high = high || static_cast<unsigned char>(bytes[0]) >= 0x80 ||
               static_cast<unsigned char>(bytes[1]) >= 0x80;
    }
    EXPECT_TRUE(high);
}

} // namespace
