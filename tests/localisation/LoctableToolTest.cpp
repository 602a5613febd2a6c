// The build-time packer: good sources come out readable by the game; faulty
// ones stop the build with the line at fault and leave no table behind.

#include "LocTestSupport.hpp"

#include "localisation/GTXTStorageLoc.hpp"
#include "localisation/TXTFactory.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

// Runs the packer as a separate process and judges it by its exit code, its error output and the
// file it leaves. The fixture writes a source into a temporary folder and hands it to runTool,
// which starts the program and waits for it. The tests expect code 0 for a good table, which is
// then loaded back through TXTFactory, 1 for a faulty source and 2 for a bad key.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// An exitCode of -1 means the tool did not start or did not exit normally; a real exit status lies
// in 0 to 255.
struct ToolRun {
    int exitCode = -1;
    std::string errors;
};

ToolRun runTool(const std::vector<std::string>& args, const fs::path& errFile) {
    std::vector<std::string> argv{GLINTWAY_LOCTABLE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    // The pointers refer into argv's strings, so they are taken only once argv is complete; adding
    // to it later could leave them dangling.
    for (auto& a : argv) {
        cargv.push_back(a.data());
    }
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 2 is standard error. O_TRUNC clears the text of the previous run, which matters
    // where one test runs the tool repeatedly.
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ToolRun run;
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << cargv[0];
        return run;
    }
    int status = 0;
    // Waiting comes before reading errFile, so the messages are complete, and it reaps the child.
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.errors = loctest::readFile(errFile);
    return run;
}

class LoctableTool : public ::testing::Test {
protected:
    ToolRun pack(const std::string& source, const std::string& keyA = "0x9c",
                 const std::string& keyB = "0x31") {
        const auto in = dir.write("in.tsv", std::vector<std::uint8_t>(source.begin(), source.end()));
        return runTool({in.string(), out.string(), keyA, keyB}, dir.path() / "stderr");
    }

    loctest::TempDir dir;
    // Initialised from dir, which therefore has to be declared first. The fixture does not create
    // the "loc" folder, so packing succeeds only if the tool does.
    fs::path out = dir.path() / "loc" / "loc_xx";
};

// One key is given in hexadecimal and one in decimal. With arguments {"9", "T"}, "{1}: {0} {{!}}"
// becomes "T: 9 {!}".
TEST_F(LoctableTool, PacksATableTheGameReads) {
    const ToolRun run =
        pack("id\tval\ntitle\tGlintway\nshare_desc\t{1}: {0} {{!}}\nrate_text\tOne\\nTwo\n", "0xb1", "200");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::string bytes = loctest::readFile(out);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xb1);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 200);

    glintway::GTXTStorageLoc storage;
    glintway::TXTFactory::Load(out.string(), storage, {});
    EXPECT_EQ(storage.Get("title", {}), "Glintway");
    EXPECT_EQ(storage.Get("share_desc", {"9", "T"}), "T: 9 {!}");
    EXPECT_EQ(storage.Get("rate_text", {}), "One\nTwo");
    EXPECT_FALSE(fs::exists(out.string() + ".tmp"));
}

TEST_F(LoctableTool, RefusesFaultySourcesAndWritesNothing) {
    struct Bad {
        const char* source;
        const char* says;
    };
    const Bad bad[] = {
        {"id\tval\na\t1\r\n", ":2: carriage return"},
        {"\xEF\xBB\xBFid\tval\na\t1\n", ":1: starts with a byte-order mark"},
        {"key\ttext\na\t1\n", ":1: the header"},
        {"id\tval\na\t1\n\nb\t2\n", ":3: empty line"},
        {"id\tval\na\n", ":2: expected exactly two"},
        {"id\tval\na\t1\tstray\n", ":2: expected exactly two"},
        {"id\tval\n\t1\n", ":2: empty id"},
        {"id\tval\na\t1\nb\t2\na\t3\n", ":4: duplicate id \"a\""},
        {"id\tval\na\t50% {off\n", ":2: text of \"a\" has a '{'"},
        {"id\tval\na\t{}\n", ":2: text of \"a\" has a '{'"},
        {"id\tval\na\t{0:x}\n", ":2: text of \"a\" has a '{'"},
        {"id\tval\na\tsmile :}\n", ":2: text of \"a\" has a lone '}'"},
        {"id\tval\na\t1", "does not end with a line feed"},
        {"id\tval\na\t\xC3\x28\n", ":2: not valid UTF-8"},
        {"", "empty file"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.source);
        const ToolRun run = pack(b.source);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.errors.find(b.says), std::string::npos) << run.errors;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(LoctableTool, RefusesBadKeys) {
    for (const char* key : {"256", "-1", "x", "0x1ff", ""}) {
        SCOPED_TRACE(key);
        // The source is valid and the second key stays 0, so the refusal is down to the first key.
        EXPECT_EQ(pack("id\tval\na\t1\n", key, "0").exitCode, 2);
        EXPECT_FALSE(fs::exists(out));
    }
}

} // namespace
