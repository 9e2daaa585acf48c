// Set-up's note of a failed installation (which keeps it from trying again on every run) is the
// user's own: written through a temporary renamed in, so that whatever stands at its name (a
// link to another file, a second name of one) is replaced and never written through, and kept
// only in real folders of the user's, made one at a time below a home (or cache folder) that is
// theirs: never through a link another user planted on the way, nor in another user's tree.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

// Every name under a folder, links as links (never followed).
std::set<fs::path> namesUnder(const fs::path& folder) {
    std::set<fs::path> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(entry.path());
    return names;
}

// The folders a row lays out, each in a folder of its own.
struct Layout {
    fs::path top, home, cache, note, victim, elsewhere, other;
    explicit Layout(const fs::path& at)
        : top(at), home(at / "home"), cache(home / ".cache" / "tuvolo"), note(cache / "setup-failed"),
          victim(at / "victim"), elsewhere(at / "elsewhere"), other(at / "other") {}
};

// A user the tests do not run as; only root can give a folder to one.
constexpr uid_t kAnotherUser = 54321;
bool giveAway(const fs::path& p) {
    return ::lchown(p.c_str(), kAnotherUser, kAnotherUser) == 0;
}

} // namespace

TEST(SetupScript, AFailedInstallationsNoteIsWrittenOnlyInFoldersOfTheUsersOwn) {
    testsupport::TempDir tools;
    const fs::path bin = tools.path() / "bin";
    // Every package missing, and an installation that fails.
    fs::create_directories(bin);
    writeScript(bin / "dpkg-query", "exit 0");
    writeScript(bin / "apt-get", "exit 100");
    writeScript(bin / "sudo", "exec \"$@\"");

    struct Case {
        const char* what;
        // Lays the row out; false where it cannot (a folder of another user, when not root).
        std::function<bool(const Layout&)> make;
        // Where the note is afterwards, in a layout; empty: no note anywhere, nothing made.
        std::function<fs::path(const Layout&)> note;
        // The cache folder set-up is given (XDG_CACHE_HOME); empty: none, the home's.
        std::function<fs::path(const Layout&)> cacheHome = nullptr;
    };
    const auto homesNote = [](const Layout& l) { return l.note; };
    const auto none = [](const Layout&) { return fs::path(); };
    const Case cases[] = {
        {"nothing: the folders made", [](const Layout&) { return true; }, homesNote},
        {"the note's folder there", [](const Layout& l) { return fs::create_directories(l.cache); },
         homesNote},
        {"a link to another file at the note's name",
         [](const Layout& l) {
             fs::create_directories(l.cache);
             fs::create_symlink(l.victim, l.note);
             return true;
         },
         homesNote},
        {"a second name of another file at the note's name",
         [](const Layout& l) {
             fs::create_directories(l.cache);
             fs::create_hard_link(l.victim, l.note);
             return true;
         },
         homesNote},
        {"a link at the note's folder",
         [](const Layout& l) {
             fs::create_directories(l.cache.parent_path());
             fs::create_directory(l.elsewhere);
             fs::create_directory_symlink(l.elsewhere, l.cache);
             return true;
         },
         none},
        {"a link at .cache",
         [](const Layout& l) {
             fs::create_directory(l.elsewhere);
             fs::create_directory_symlink(l.elsewhere, l.home / ".cache");
             return true;
         },
         none},
        {"the cache folder given, the user's",
         [](const Layout& l) { return fs::create_directories(l.top / "cache"); },
         [](const Layout& l) { return l.top / "cache" / "tuvolo" / "setup-failed"; },
         [](const Layout& l) { return l.top / "cache"; }},
        // The rows below need a folder of another user: made only as root.
        {"a home of another user", [](const Layout& l) { return giveAway(l.home); }, none},
        {".cache of another user",
         [](const Layout& l) {
             return fs::create_directories(l.home / ".cache") && giveAway(l.home / ".cache");
         },
         none},
        {"the note's folder of another user",
         [](const Layout& l) { return fs::create_directories(l.cache) && giveAway(l.cache); }, none},
        {"the cache folder given, in another user's",
         [](const Layout& l) { return fs::create_directories(l.other / "cache") && giveAway(l.other); }, none,
         [](const Layout& l) { return l.other / "cache"; }},
        {"the cache folder given, a link of another user's to the user's",
         [](const Layout& l) {
             fs::create_directories(l.elsewhere);
             fs::create_directory_symlink(l.elsewhere, l.top / "cache");
             return giveAway(l.top / "cache");
         },
         none, [](const Layout& l) { return l.top / "cache"; }},
    };
    const char* const found = std::getenv("PATH");
    const std::string path = found ? found : "/usr/bin:/bin";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir temp;
        const Layout l(temp.path());
        writeText(l.victim, "another file");
        fs::create_directory(l.home);
        if (!c.make(l)) {
            ASSERT_NE(geteuid(), 0u) << "the row could not be laid out";
            GTEST_SKIP() << "the rows from \"" << c.what
                         << "\" on need a folder of another user (run as root)";
        }
        const std::set<fs::path> before = namesUnder(l.top);
        const std::string cacheHome =
            c.cacheHome ? "XDG_CACHE_HOME='" + c.cacheHome(l).string() + "'" : "-u XDG_CACHE_HOME";
        const testsupport::ChildRun run = testsupport::runChild(
            "env " + cacheHome + " HOME='" + l.home.string() + "' PATH='" + bin.string() + ":" + path +
            "' '" + TUVOLO_SOURCE_DIR + "/scripts/setup' 2>&1");
        ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
        EXPECT_NE(run.output.find("setup: could not install"), std::string::npos) << run.output;
        EXPECT_EQ(testsupport::slurp(l.victim), "another file") << "written through the note's name";

        const fs::path note = c.note(l);
        std::set<fs::path> made;
        for (const fs::path& name : namesUnder(l.top))
            // Besides the note, only the folders on the way to it.
            if (!before.count(name) && name != note && note.native().rfind(name.native() + "/", 0) != 0)
                made.insert(name);
        if (!note.empty()) {
            struct stat info {};
            ASSERT_EQ(::lstat(note.c_str(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode) && info.st_nlink == 1) << "the note is a file of its own";
            EXPECT_EQ(info.st_uid, geteuid());
            EXPECT_NE(testsupport::slurp(note).find("cmake"), std::string::npos);
        }
        for (const fs::path& name : made)
            ADD_FAILURE() << "made " << name
                          << (note.empty() ? " where no note belongs" : " beside the note");
    }
}
