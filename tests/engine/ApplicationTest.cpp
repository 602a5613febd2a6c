/*
 * Exercises the application object against fakes, a real temporary folder and a controlled
 * environment: language choice, opening of addresses, data folders, resource loading and folder
 * rights. The fixture's make() fills in temporary paths and hands the application references to
 * the fixture's platform and log, so a test can change or inspect those after the application
 * exists. Tests of delayed address outcomes run in a TestWorld instead, because those outcomes are
 * raised by its steps. Tests that touch the environment go through EnvGuard, which puts the
 * process's variables back when it leaves scope.
 */
#include "engine/Application.hpp"
#include "engine/AudioBackend.hpp"
#include "engine/Component.hpp"
#include "engine/Log.hpp"
#include "engine/Platform.hpp"
#include "engine/ResourceError.hpp"
#include "tests/TestWorld.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using engine::Application;
using engine::ApplicationPaths;
using engine::Log;
using engine::ResourceError;
using engine::SystemLanguage;
namespace fs = std::filesystem;

namespace {

// Fills the audio slot that a platform must supply without making a sound. Every source gets the
// id 1, which suffices because no call keeps state per source.
class SilentAudio final : public engine::AudioBackend {
public:
    SourceId createSource() override { return 1; }
    void destroySource(SourceId) override {}
    void play(SourceId, const engine::AudioClip&, float, bool) override {}
    void playOneShot(SourceId, const engine::AudioClip&, float) override {}
    void stop(SourceId) override {}
    void setVolume(SourceId, float) override {}
    bool isPlaying(SourceId) const override { return false; }
    void setMasterVolume(float) override {}
};

// Records the addresses handed to it and serves a fixed screen.
class FakePlatform final : public engine::Platform {
public:
    // In call order and unaltered, so a test can compare the exact text that got past the
    // application's checks.
    std::vector<std::string> opened;
    // Empty stands for a screen that cannot be read; a test may set it after the application is
    // built.
    std::optional<engine::RgbImage> screen;

    void pollInput(engine::Input&) override {}
    double frameSeconds() override { return 0.0; }
    double realtimeSeconds() override { return 0.0; }
    glm::ivec2 screenSize() const override { return {640, 960}; }
    bool wantsRenderFrame() const override { return false; }
    void render(const engine::RenderFrame&) override {}
    std::optional<engine::RgbImage> readScreen() override { return screen; }
    // Returned by reference, so the platform must outlive whatever holds on to it.
    engine::AudioBackend& audio() override { return audio_; }
    // Always reports success at once; the delayed outcomes are tested with the TestWorld's
    // platform.
    engine::UrlHandoff openUrl(const std::string& url) override {
        opened.push_back(url);
        return engine::UrlHandoff::opened;
    }
    bool closeRequested() const override { return false; }
    engine::RuntimePlatform runtimePlatform() const override { return engine::RuntimePlatform::Android; }

private:
    SilentAudio audio_;
};

// Sets (or, with nullopt, removes) environment variables for one test and
// puts them back afterwards.
class EnvGuard {
public:
    void set(const char* name, std::optional<std::string> value) {
        // Only the first set() of a name saves its value. A second would otherwise store the
        // test's own value as the original, and the destructor would leave it behind in the
        // process.
        if (saved_.end() ==
            std::find_if(saved_.begin(), saved_.end(), [&](auto& s) { return s.first == name; })) {
            const char* old = std::getenv(name);
            // The text is copied before setenv() may invalidate the pointer. An unset variable is
            // kept as nullopt, apart from one set to empty, so each is restored as it was.
            saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        }
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvGuard() {
        for (auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A new folder of its own for each instance, removed with all its content when the instance goes.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "glintway-app-XXXXXX").string();
        // mkdtemp() replaces the XXXXXX in the buffer itself, so it needs a writable string and
        // not a literal.
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        // The overload with an error code is used because a destructor must not throw; a folder
        // that cannot be removed is left behind.
        fs::remove_all(path_, ec);
    }
    [[nodiscard]] const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

class ApplicationTest : public ::testing::Test {
protected:
    ApplicationTest() {
        // The folder has to exist first, as a stream does not create the parents of its file.
        fs::create_directories(assets_.path() / "loc");
        // Binary mode keeps the bytes as they are. The stream is a temporary, so the file is
        // flushed and closed at the end of the statement, before a test reads it.
        std::ofstream(assets_.path() / "loc" / "loc_en", std::ios::binary)
            .write(kBytes.data(), kBytes.size());
        std::ofstream(assets_.path() / "..dots") << "a name that starts with dots";
    }

    // Builds an application on the fixture's fakes, filling only the paths the caller left empty.
    // It therefore cannot show what an empty data path does; a test for that must call the
    // constructor itself.
    Application make(ApplicationPaths paths = {}) {
        if (paths.assetsPath.empty()) {
            paths.assetsPath = assets_.path().string();
        }
        if (paths.persistentDataPath.empty()) {
            // "data" does not exist yet, so the application has to create it.
            paths.persistentDataPath = (saves_.path() / "data").string();
        }
        return Application(platform_, log_, std::move(paths));
    }

    // Holds bytes that text handling would spoil: a zero, a CR LF pair and 0xFF. The length of 12
    // is given because the zero would otherwise end the string after two bytes.
    static inline const std::string kBytes{"\x1f\x8b\0binary\r\n\xff", 12};
    TempDir assets_;
    TempDir saves_;
    FakePlatform platform_;
    Log log_;
};

// --- Language ----------------------------------------------------------------

TEST(ApplicationLanguageTest, LocalesMapToLanguages) {
    // Case and the choice of "_" or "-" do not matter, and what follows "." or "@" is ignored. For
    // Chinese a script outranks the region, so zh-Hans-HK is Simplified although zh_HK is
    // Traditional, and a bare zh stays undecided. A well-formed but unlisted language gives Other,
    // while C, POSIX, empty and malformed names give English.
    const std::pair<const char*, SystemLanguage> cases[] = {
        {"zh_CN.UTF-8", SystemLanguage::ChineseSimplified},
        {"zh_CN", SystemLanguage::ChineseSimplified},
        {"zh-cn", SystemLanguage::ChineseSimplified},
        {"ZH_SG.gb2312", SystemLanguage::ChineseSimplified},
        {"zh_Hans", SystemLanguage::ChineseSimplified},
        {"zh-Hans-HK", SystemLanguage::ChineseSimplified},
        {"zh_TW.UTF-8", SystemLanguage::ChineseTraditional},
        {"zh_HK.Big5-HKSCS", SystemLanguage::ChineseTraditional},
        {"zh_MO", SystemLanguage::ChineseTraditional},
        {"zh-hant", SystemLanguage::ChineseTraditional},
        {"zh_TW@radical", SystemLanguage::ChineseTraditional},
        {"zh", SystemLanguage::Chinese},
        {"zh.UTF-8", SystemLanguage::Chinese},
        {"en_US.UTF-8", SystemLanguage::English},
        {"en", SystemLanguage::English},
        {"ja_JP.eucJP", SystemLanguage::Japanese},
        {"ko_KR", SystemLanguage::Korean},
        {"fr_CA", SystemLanguage::French},
        {"de_DE@euro", SystemLanguage::German},
        {"ru_RU.KOI8-R", SystemLanguage::Russian},
        {"ar_EG", SystemLanguage::Arabic},
        {"es_MX", SystemLanguage::Spanish},
        {"pt_BR", SystemLanguage::Portuguese},
        {"it_IT", SystemLanguage::Italian},
        {"nl_NL", SystemLanguage::Dutch},
        {"pl_PL", SystemLanguage::Polish},
        {"TR_tr", SystemLanguage::Turkish},
        {"sv_SE.UTF-8", SystemLanguage::Other},
        {"fil_PH", SystemLanguage::Other},
        {"C", SystemLanguage::English},
        {"C.UTF-8", SystemLanguage::English},
        {"POSIX", SystemLanguage::English},
        {"", SystemLanguage::English},
        {"gibberish!", SystemLanguage::English},
        {"12_34", SystemLanguage::English},
    };
    for (const auto& [locale, expected] : cases) {
        // The quotes make the empty locale visible in a failure message.
        EXPECT_EQ(Application::languageFromLocale(locale), expected) << '"' << locale << '"';
    }
}

TEST(ApplicationLanguageTest, LcAllThenLcMessagesThenLang) {
    struct Case {
        // Here nullopt removes the variable and "" sets it to empty; both must fall through to the
        // next one.
        std::optional<std::string> all, messages, lang;
        SystemLanguage expected;
    };
    const Case cases[] = {
        {"ja_JP", "fr_FR", "de_DE", SystemLanguage::Japanese},
        {std::nullopt, "fr_FR", "de_DE", SystemLanguage::French},
        {"", "fr_FR", "de_DE", SystemLanguage::French}, // empty counts as unset
        {std::nullopt, std::nullopt, "zh_TW.UTF-8", SystemLanguage::ChineseTraditional},
        {"", "", "ko_KR", SystemLanguage::Korean},
        {std::nullopt, std::nullopt, std::nullopt, SystemLanguage::English},
        {"C", "zh_CN", "zh_CN", SystemLanguage::English}, // LC_ALL=C wins
    };
    for (const Case& c : cases) {
        // A guard for each case, and all three variables set each time, so neither the machine's
        // own locale nor the case before can decide the result.
        EnvGuard env;
        env.set("LC_ALL", c.all);
        env.set("LC_MESSAGES", c.messages);
        env.set("LANG", c.lang);
        EXPECT_EQ(Application::languageFromEnvironment(), c.expected)
            << c.all.value_or("-") << " / " << c.messages.value_or("-") << " / " << c.lang.value_or("-");
    }
}

TEST_F(ApplicationTest, AnOverriddenLanguageWinsOverTheEnvironment) {
    EnvGuard env;
    // LC_ALL outranks the other two variables, so setting it alone settles what the environment
    // says.
    env.set("LC_ALL", "zh_CN.UTF-8");
    Application app = make();
    EXPECT_EQ(app.systemLanguage(), SystemLanguage::ChineseSimplified);
    app.overrideSystemLanguage(SystemLanguage::German);
    EXPECT_EQ(app.systemLanguage(), SystemLanguage::German);
    // Clearing the override goes back to the environment's language; German is not remembered.
    app.overrideSystemLanguage(std::nullopt);
    EXPECT_EQ(app.systemLanguage(), SystemLanguage::ChineseSimplified);
}

// --- Addresses -----------------------------------------------------------------

TEST_F(ApplicationTest, OnlyHttpsAddressesWithAHostAreOpened) {
    // A host must be present, so a port or a user name alone is not enough, and an opened bracket
    // must close. Spaces, control characters and bytes beyond ASCII are refused anywhere in the
    // address. 0x7f is listed on its own because it lies above the printable range, where a test
    // for values below 0x20 would miss it.
    const char* refused[] = {
        "http://example.com/",
        "javascript:alert(1)",
        "file:///etc/passwd",
        "https://",
        "https:///path",
        "https://:443/x",
        "https://user@/x",
        "https://@/x",
        "https://[]/",
        "https://[::1/",
        "https:example.com",
        "https://ex\xc3\xa4mple.com/",
        "https://example.com/\xff",
        "https://exa mple.com/",
        "https://example.com/a b",
        "https://example.com/\n",
        "https://example.com/\tx",
        "https://example.com/\x7f",
        " https://example.com/",
        "-https://example.com/",
        "",
        "mailto:someone@example.com",
    };
    Application app = make();
    for (const char* url : refused) {
        // Cleared for each address, so the count of one below means that this very refusal was
        // logged, and logged once.
        log_.clear();
        EXPECT_FALSE(Application::isAllowedUrl(url)) << url;
        EXPECT_FALSE(app.openUrl(url)) << url;
        EXPECT_EQ(log_.errorCount(), 1u) << url;
    }
    EXPECT_TRUE(platform_.opened.empty());
    // A control character never reaches the log as itself.
    EXPECT_FALSE(log_.contains("\x7f"));

    // The scheme may be in capitals, a user name and port may surround a real host, escapes such
    // as %20 may stand for what is refused raw, and a bracketed IPv6 host is accepted.
    const std::vector<std::string> allowed = {
        "https://example.com",
        "HTTPS://Example.com/Path?q=1#top",
        "https://user@example.com:8443/x?text=a%20b&url=https%3A%2F%2Fx",
        "https://[::1]/",
    };
    log_.clear();
    for (const std::string& url : allowed) {
        EXPECT_TRUE(app.openUrl(url)) << url;
    }
    EXPECT_EQ(platform_.opened, allowed);
    EXPECT_EQ(log_.errorCount(), 0u);
}

// What became of each address the world's application was asked to open.
class UrlListener : public engine::Component {
public:
    // Kept in the order raised, so a test can check both which address an outcome belongs to and
    // when it came.
    std::vector<std::pair<std::string, engine::UrlOutcome>> heard;
    void Heard(const std::string& url, engine::UrlOutcome outcome) { heard.emplace_back(url, outcome); }
};

using ApplicationWorldTest = engine::TestWorld;

// The desktop's opener says only when it ends whether a browser took the
// address: nothing is said before, and the outcome is raised in the step
// after it ended, not from inside the platform.
TEST_F(ApplicationWorldTest, AnOpenersOutcomeIsRaisedInTheStepAfterItEnded) {
    using engine::UrlOutcome;
    platform().setOpenerAnswersLater(true);
    auto& listener = world().createObject("listener").addComponent<UrlListener>();
    Application& app = world().application();
    app.urlOpened.subscribe(listener, &UrlListener::Heard);
    // With the answer still to come, true means that the address was handed over, not that a
    // browser took it.
    EXPECT_TRUE(app.openUrl("https://example.com/a"));
    EXPECT_TRUE(app.openUrl("https://example.com/b"));
    EXPECT_EQ(app.urlsOpening(), 2u);
    // Steps alone settle nothing while both openers are still running.
    step(3);
    EXPECT_TRUE(listener.heard.empty());

    // Openers end in the order they were started, so this one belongs to address a. Ending it
    // raises nothing yet; the listener must stay empty until the next step().
    platform().endOpener(false);
    EXPECT_TRUE(listener.heard.empty());
    step();
    using Heard = std::vector<std::pair<std::string, UrlOutcome>>;
    EXPECT_EQ(listener.heard, (Heard{{"https://example.com/a", UrlOutcome::failed}}));
    platform().endOpener(true);
    step();
    EXPECT_EQ(listener.heard, (Heard{{"https://example.com/a", UrlOutcome::failed},
                                     {"https://example.com/b", UrlOutcome::opened}}));
    EXPECT_EQ(app.urlsOpening(), 0u);
    // Address a failed, so the platform does not count it as opened.
    EXPECT_EQ(platform().openedUrls(), std::vector<std::string>{"https://example.com/b"});

    // Known at once, it is said at once: no browser, or an address refused.
    platform().setOpenerAnswersLater(false);
    platform().setBrowser(false);
    EXPECT_FALSE(app.openUrl("https://example.com/c"));
    // No step() runs after these two calls, so both outcomes must have been raised inside
    // openUrl() itself. A missing browser counts as failed and a disallowed scheme as refused, and
    // neither is left among the addresses still opening.
    EXPECT_FALSE(app.openUrl("http://example.com/d"));
    EXPECT_EQ(listener.heard.size(), 4u);
    EXPECT_EQ(listener.heard[2].second, UrlOutcome::failed);
    EXPECT_EQ(listener.heard[3].second, UrlOutcome::refused);
    EXPECT_EQ(app.urlsOpening(), 0u);
}

// --- Folders -------------------------------------------------------------------

TEST_F(ApplicationTest, TheDataFoldersComeFromThePathsAndAreCreated) {
    // Two levels are missing, so creating just the last folder would fail.
    const fs::path saves = saves_.path() / "nested" / "saves";
    ApplicationPaths paths;
    paths.persistentDataPath = saves.string();
    Application app = make(paths);
    EXPECT_EQ(app.persistentDataPath(), saves.string());
    EXPECT_TRUE(fs::is_directory(saves));
    EXPECT_EQ(app.dataPath(), assets_.path().string()); // defaults to the assets

    // A data path that is given is reported as it stands, even though no such folder is made here.
    paths.dataPath = "/somewhere/else";
    EXPECT_EQ(make(paths).dataPath(), "/somewhere/else");
}

TEST(ApplicationFolderTest, TheDefaultDataFolderFollowsXdgThenHome) {
    EnvGuard env;
    // Fixed for the test, so the expected paths do not depend on who runs it.
    env.set("HOME", "/home/player");
    env.set("XDG_DATA_HOME", "/xdg/data");
    EXPECT_EQ(Application::defaultPersistentDataPath(), "/xdg/data/glintway");
    env.set("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(Application::defaultPersistentDataPath(), "/home/player/.local/share/glintway");
    // Empty counts as unset, as it does for the locale variables.
    env.set("XDG_DATA_HOME", "");
    EXPECT_EQ(Application::defaultPersistentDataPath(), "/home/player/.local/share/glintway");
    // A relative XDG_DATA_HOME is not valid and is ignored.
    env.set("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(Application::defaultPersistentDataPath(), "/home/player/.local/share/glintway");
}

TEST_F(ApplicationTest, WithoutAPathTheDefaultDataFolderIsCreated) {
    EnvGuard env;
    // Points the default into the temporary folder, so the test creates nothing in the real home
    // of whoever runs it.
    env.set("XDG_DATA_HOME", (saves_.path() / "xdg").string());
    ApplicationPaths paths;
    paths.assetsPath = assets_.path().string();
    // Built directly, since make() would fill in the empty data path and the default would not be
    // tried.
    Application app(platform_, log_, paths);
    EXPECT_EQ(app.persistentDataPath(), (saves_.path() / "xdg" / "glintway").string());
    EXPECT_TRUE(fs::is_directory(saves_.path() / "xdg" / "glintway"));
}

TEST_F(ApplicationTest, AFolderThatCannotBeCreatedIsLoggedNotFatal) {
    // A regular file stands where a parent folder is needed. That fails for root too, which a
    // folder without write permission would not.
    std::ofstream(saves_.path() / "file") << "x";
    ApplicationPaths paths;
    paths.persistentDataPath = (saves_.path() / "file" / "sub").string();
    // Construction itself must not throw here; the failure shows up as an error in the log.
    Application app = make(paths);
    EXPECT_TRUE(log_.containsError("data folder"));
}

// --- Resources -----------------------------------------------------------------

TEST_F(ApplicationTest, AResourceLoadsAsItsExactBytes) {
    const Application app = make();
    const auto bytes = app.loadResource("loc/loc_en");
    // Built from the iterators and not from a C string, so the comparison goes past the zero byte
    // to the last of the 12.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kBytes);
    EXPECT_EQ(app.loadResource("./loc/loc_en").size(), kBytes.size());
    // Dots inside a name are not a climb.
    EXPECT_FALSE(app.loadResource("..dots").empty());
}

TEST_F(ApplicationTest, RefusedAndMissingResourcesThrowNamingThePath) {
    const Application app = make();
    // A ".." between slashes is refused wherever it stands, even if the path would end up inside
    // again: loc/../loc/loc_en names the file that exists. Doubled slashes do not hide it. The
    // empty path and absolute paths are refused as well.
    const char* refused[] = {"",       "/etc/passwd",       "..",       "../secret", "a/../../b",
                             "loc/..", "loc/../loc/loc_en", "loc//../x"};
    for (const char* path : refused) {
        EXPECT_THROW((void)app.loadResource(path), ResourceError) << '"' << path << '"';
        EXPECT_THROW((void)app.resourcePath(path), ResourceError) << '"' << path << '"';
    }
    // These paths are well formed, so they get past the path rules and fail at the load: the first
    // does not exist and the second is a folder.
    for (const char* path : {"loc/loc_xx", "loc"}) {
        try {
            (void)app.loadResource(path);
            // Without this line a load that succeeded would pass the test unnoticed. The exception
            // is caught by hand because its message has to be examined.
            ADD_FAILURE() << path << " loaded";
        } catch (const ResourceError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}

// --- Platform -------------------------------------------------------------------

TEST_F(ApplicationTest, ScreenAndPlatformComeFromThePlatform) {
    const Application app = make();
    EXPECT_EQ(app.platform(), engine::RuntimePlatform::Android);
    EXPECT_EQ(app.screenSize(), glm::ivec2(640, 960));
    EXPECT_FALSE(app.readScreen().has_value());
    // Set after the application was built, so the next readScreen() must ask the platform again
    // and not return a remembered answer. One pixel takes three bytes.
    platform_.screen = engine::RgbImage{1, 1, {1, 2, 3}};
    ASSERT_TRUE(app.readScreen().has_value());
    EXPECT_EQ(app.readScreen()->pixels, (std::vector<std::uint8_t>{1, 2, 3}));
}

} // namespace

namespace {

// An older version made its folders 0777 under umask 000: anyone could plant
// links in them. A folder of the game's is made private again; anything
// that is not clearly the game's keeps its rights.
TEST(ApplicationDataFolderTest, AFolderOthersMayWriteIsMadePrivateOnlyIfItIsTheGames) {
    std::string pattern = (fs::temp_directory_path() / "glintway-private-XXXXXX").string();
    const fs::path dir = ::mkdtemp(pattern.data());
    Log log;
    // A folder's starting rights and the two signs that it belongs to the game; either sign is
    // enough, and made is what makePrivate() must return.
    struct Case {
        const char* name;
        ::mode_t mode;
        bool gamesOwnName;
        bool lockInside;
        bool made; // made private
    };
    // Rights change only if others may write, the sticky bit is off and one of the two signs is
    // present. The sticky and 0755 folders have both signs and are still left as they are.
    const Case cases[] = {
        {"the game's own folder, open to all", 0777, true, false, true},
        {"a folder the player named, with the game's lock in it", 0777, false, true, true},
        {"a folder the player named, never used by the game", 0777, false, false, false},
        {"shared on purpose (sticky, as tmp)", 01777, true, true, false},
        {"others may only read it", 0755, true, true, false},
        {"private already", 0700, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / c.name;
        fs::create_directory(folder);
        if (c.lockInside) {
            // The lock is recognised by this file name; it is the one sign in the second case,
            // where the folder's name says nothing.
            std::ofstream(folder / "in-use.lock") << "1\n";
        }
        // Set with chmod() because the rights given at creation are cut by the umask: under 022
        // the folder would start as 0755 and its case would test nothing.
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        EXPECT_EQ(Application::makePrivate(folder.string(), c.gamesOwnName, log), c.made);
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        // Group and others lose all rights and the owner's stay: 0777 & 07700 is 0700. The mask
        // 07777 drops the file type from st_mode but keeps the sticky bit, so its loss would be
        // noticed.
        EXPECT_EQ(st.st_mode & 07777, c.made ? (c.mode & 07700) : c.mode);
    }
    // A link is not looked through, and a folder of another user is left alone.
    const fs::path open = dir / "open";
    fs::create_directory(open);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    fs::create_directory_symlink(open, dir / "link");
    // The target is open to all and the name is given as the game's own, so being a link is the
    // one ground left for refusing.
    EXPECT_FALSE(Application::makePrivate((dir / "link").string(), true, log));
    // Giving a folder to another user takes root, so this part is skipped in an ordinary run.
    if (::geteuid() == 0 && ::chown(open.c_str(), 65534, 65534) == 0) {
        EXPECT_FALSE(Application::makePrivate(open.string(), true, log));
    }
    struct stat st {};
    ASSERT_EQ(::stat(open.c_str(), &st), 0);
    // Neither call may have touched the folder: not through the link, and not as another user's.
    EXPECT_EQ(st.st_mode & 0777, 0777u);
    EXPECT_TRUE(log.contains("made private"));
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
