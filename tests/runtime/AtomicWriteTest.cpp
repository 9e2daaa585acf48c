#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/AtomicWrite.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporaryNames.h"

namespace fs = std::filesystem;

namespace {

using testsupport::slurp;

class AtomicWriteTest : public ::testing::Test {
protected:
    testsupport::TempDir temp;
    const fs::path dir = temp.path();
    size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {})); }
};

} // namespace

TEST_F(AtomicWriteTest, WritesWholeAndReplaces) {
    const fs::path file = dir / "a.txt";
    for (bool sync : {false, true}) {
        EXPECT_FALSE(rt::writeFileAtomically(file, "first", sync));
        EXPECT_EQ(slurp(file), "first");
        EXPECT_FALSE(rt::writeFileAtomically(file, std::string(100000, 'x'), sync));
        EXPECT_EQ(slurp(file).size(), 100000u);
        EXPECT_FALSE(rt::writeFileAtomically(file, "", sync));
        EXPECT_EQ(slurp(file), "");
    }
    EXPECT_EQ(entries(), 1u) << "no temporary file is left";
}

TEST_F(AtomicWriteTest, FailuresAreReportedAndKeepTheOldFile) {
    const fs::path file = dir / "save.txt";
    struct Case {
        const char* what;
        std::function<std::error_code()> write;
    };
    const Case cases[] = {
        {"the disk fills up",
         [&] {
             testsupport::FileSizeLimit full(1000);
             return rt::writeFileAtomically(file, std::string(5000, 'n'));
         }},
        {"every name drawn for the temporary is taken",
         [&] {
             const testsupport::TemporaryNames names({7}, true);
             fs::create_directory(rt::temporaryBeside(dir / "save.txt"));
             auto ec = rt::writeFileAtomically(file, "new");
             fs::remove(rt::temporaryBeside(dir / "save.txt"));
             return ec;
         }},
        {"the folder is missing", [&] { return rt::writeFileAtomically(dir / "no" / "save.txt", "new"); }},
        {"the path is a folder", [&] { return rt::writeFileAtomically(dir, "new"); }},
        {"a device that is always full", [&] { return rt::writeFileAtomically("/dev/full", "new", true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(rt::writeFileAtomically(file, "old"));
        EXPECT_TRUE(c.write());
        EXPECT_EQ(slurp(file), "old");
        EXPECT_EQ(entries(), 1u) << "no temporary file is left";
    }
}

// Writes of one file from several threads at once (through a link too): each succeeds, the
// file is one of them whole, and no temporary file is left.
TEST_F(AtomicWriteTest, WritesOfOneFileAtOnceTakeTurns) {
    const fs::path file = dir / "save.txt";
    fs::create_symlink("save.txt", dir / "link.txt");
    std::vector<std::string> texts;
    for (int t = 0; t < 4; ++t)
        texts.push_back(std::string(100000 + t, char('a' + t)));
    for (int round = 0; round < 50; ++round) {
        std::vector<std::error_code> results(texts.size());
        std::vector<std::thread> writers;
        for (size_t t = 0; t < texts.size(); ++t)
            writers.emplace_back(
                [&, t] { results[t] = rt::writeFileAtomically(t % 2 ? dir / "link.txt" : file, texts[t]); });
        for (std::thread& writer : writers)
            writer.join();
        for (const std::error_code& ec : results)
            ASSERT_FALSE(ec) << ec.message();
        const std::string now = slurp(file);
        ASSERT_NE(std::find(texts.begin(), texts.end(), now), texts.end()) << "a whole write";
        ASSERT_EQ(entries(), 2u) << "no temporary file is left";
        ASSERT_TRUE(fs::is_symlink(dir / "link.txt"));
    }
}

// What holds a temporary's name is another writer's (a run of the game in another process id
// space draws its names there too): a write passes over it to a name of its own and removes
// nothing it did not make.
TEST_F(AtomicWriteTest, AWriteRemovesNothingButItsOwnTemporary) {
    const fs::path file = dir / "save.txt";
    ASSERT_FALSE(rt::writeFileAtomically(file, "old"));
    const testsupport::TemporaryNames names({7, 7, 8}); // this test's draw, then the write's
    const fs::path theirs = rt::temporaryBeside(file);
    std::ofstream(theirs, std::ios::binary) << "another writer's, half written";
    EXPECT_FALSE(rt::writeFileAtomically(file, "new"));
    EXPECT_EQ(slurp(file), "new");
    EXPECT_EQ(slurp(theirs), "another writer's, half written");
    EXPECT_EQ(entries(), 2u) << "its own temporary went, the other one stays";
}

namespace {

// Runs what in a child process of a mount namespace of its own (as root, or as the root of a
// user namespace of its own where the system allows one), so that what it mounts is seen by it
// alone; its exit code, or kNoMountNamespace.
constexpr int kNoMountNamespace = 77;
int inMountNamespace(const std::function<int()>& what) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        ::alarm(120); // a hang ends the child, and the test's checks say so
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWNS) != 0) {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(kNoMountNamespace);
            const auto put = [](const char* file, const std::string& text) { std::ofstream(file) << text; };
            put("/proc/self/setgroups", "deny");
            put("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n");
            put("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n");
        }
        // Nothing mounted here reaches the namespace the test runs in.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(kNoMountNamespace);
        ::_exit(what());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

} // namespace

// The writer's folder mounted from elsewhere (another file system, a bind mount of this one)
// would fail the rename over the file ("Invalid cross-device link"): it is passed over as the
// folder, the temporary goes beside the file, and the save is written.
TEST_F(AtomicWriteTest, AWritersFolderMountedFromElsewhereIsPassedOver) {
    const fs::path file = dir / "save.txt";
    ASSERT_FALSE(rt::writeFileAtomically(file, "old"));
    fs::create_directory(dir / ".writing");
    fs::create_directory(dir / "elsewhere");
    struct Case {
        const char* what;
        const char* source;
        const char* type;
        unsigned long flags;
    };
    const std::string elsewhere = (dir / "elsewhere").string();
    const Case cases[] = {{"another file system", "none", "tmpfs", 0},
                          {"a bind mount of a folder of this one", elsewhere.c_str(), nullptr, MS_BIND}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = std::string("new, over ") + c.what;
        const int result = inMountNamespace([&] {
            if (::mount(c.source, (dir / ".writing").c_str(), c.type, c.flags, nullptr) != 0)
                return kNoMountNamespace;
            rt::AtomicWriteOptions options;
            options.temporaryFolder = ".writing";
            std::error_code refused;
            options.folderRefused = &refused;
            const std::error_code ec = rt::writeFileAtomically(
                file,
                [&, given = false]() mutable {
                    if (given) return std::string_view();
                    given = true;
                    return std::string_view(text);
                },
                options);
            if (ec) return 1;
            return refused == std::errc::cross_device_link ? 0 : 2;
        });
        if (result == kNoMountNamespace) GTEST_SKIP() << "no mount namespace can be made here";
        EXPECT_EQ(result, 0) << "1: the write failed; 2: the folder was not said to be refused";
        EXPECT_EQ(slurp(file), text);
        EXPECT_EQ(entries(), 3u) << "no temporary is left beside the file";
    }
}
