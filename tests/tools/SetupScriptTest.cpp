// Set-up's note of a failed installation (which keeps it from trying again on every run) is the
// user's own: written through a temporary renamed in, so that whatever stands at its name (a
// link to another file, a second name of one) is replaced and never written through, and kept
// only in a real folder of the user's.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

void writeText(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

void writeScript(const fs::path& p, const std::string& text) {
    writeText(p, "#!/bin/sh\n" + text + "\n");
    fs::permissions(p, fs::perms(0755));
}

} // namespace

TEST(SetupScript, AFailedInstallationsNoteIsNeverWrittenThroughWhatStandsAtItsName) {
    testsupport::TempDir temp;
    const fs::path bin = temp.path() / "bin", home = temp.path() / "home";
    const fs::path cache = home / ".cache" / "tuvolo", note = cache / "setup-failed";
    const fs::path victim = temp.path() / "victim", elsewhere = temp.path() / "elsewhere";
    // Every package missing, and an installation that fails.
    fs::create_directories(bin);
    writeScript(bin / "dpkg-query", "exit 0");
    writeScript(bin / "apt-get", "exit 100");
    writeScript(bin / "sudo", "exec \"$@\"");

    struct Case {
        const char* what;
        std::function<void()> make;
        bool noteWritten; // a note of the user's own stands at its name afterwards
    };
    const Case cases[] = {
        {"nothing", [] {}, true},
        {"a link to another file", [&] { fs::create_symlink(victim, note); }, true},
        {"a second name of another file", [&] { fs::create_hard_link(victim, note); }, true},
        {"a link at the note's folder",
         [&] {
             fs::remove(cache);
             fs::create_directory(elsewhere);
             fs::create_directory_symlink(elsewhere, cache);
         },
         false},
    };
    const char* const found = std::getenv("PATH");
    const std::string path = found ? found : "/usr/bin:/bin";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        fs::remove_all(home, ignored);
        fs::remove_all(elsewhere, ignored);
        fs::create_directories(cache);
        writeText(victim, "another file");
        c.make();
        const testsupport::ChildRun run =
            testsupport::runChild("env -u XDG_CACHE_HOME HOME='" + home.string() + "' PATH='" + bin.string() +
                                  ":" + path + "' '" + TUVOLO_SOURCE_DIR + "/scripts/setup' 2>&1");
        ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
        EXPECT_NE(run.output.find("setup: could not install"), std::string::npos) << run.output;
        EXPECT_EQ(testsupport::slurp(victim), "another file") << "written through the note's name";
        EXPECT_TRUE(fs::is_empty(elsewhere, ignored) || !fs::exists(elsewhere)) << "written through a link";
        if (c.noteWritten) {
            struct stat info {};
            ASSERT_EQ(::lstat(note.c_str(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode) && info.st_nlink == 1) << "the note is a file of its own";
            EXPECT_NE(testsupport::slurp(note).find("cmake"), std::string::npos);
        }
    }
}
