// Set-up's note of a failed installation (which keeps it from trying again on every run) is the
// user's own: written through a temporary renamed in, so that whatever stands at its name (a
// link to another file, a second name of one) is replaced and never written through, and kept
// only in real folders of the user's, made one at a time below a home (or cache folder) that is
// theirs: never through a link another user planted on the way, nor in another user's tree.
//
// While another process holds the package manager's locks, set-up says so and waits; only an
// attempt that truly failed is noted, and scripts/run and scripts/test stop in one line when
// their build still misses a package.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// The tools set-up and the scripts that start with it call, faked in a folder put first on PATH.
// dpkg-query reports every package installed but those named in FAKE_MISSING (all of them missing
// where it is unset); apt-get adds its arguments to FAKE_LOG, one call a line, and answers each
// step as FAKE_UPDATE or FAKE_INSTALL says: "ok", "busy" (apt's words when another process still
// held its lock as it gave up), "busy-once" (busy on the first update only) or "fail" (offline, a
// package it does not know); sudo runs its command; cmake adds a line to FAKE_LOG and fails, so
// that no build goes further.
class FakeTools {
public:
    FakeTools() {
        fs::create_directories(bin_);
        writeScript(bin_ / "dpkg-query", R"sh(for p in "$@"; do
  case $p in -*) continue ;; esac
  if [ -n "${FAKE_MISSING+set}" ]; then
    case " $FAKE_MISSING " in *" $p "*) ;; *) echo "$p ii" ;; esac
  fi
done)sh");
        writeScript(bin_ / "apt-get", R"sh(echo "apt-get $*" >> "${FAKE_LOG:-/dev/null}"
case " $* " in
  *" update "*) answer=${FAKE_UPDATE:-ok} lock=var/lib/apt/lists/lock
    if [ "$answer" = busy-once ] && [ "$(grep -c " update " "$FAKE_LOG")" -gt 1 ]; then answer=ok; fi
    failure="E: Failed to fetch http://deb.debian.org/debian/dists/bookworm/InRelease  Temporary failure resolving 'deb.debian.org'" ;;
  *) answer=${FAKE_INSTALL:-ok} lock=var/lib/dpkg/lock-frontend
    failure="E: Unable to locate package $FAKE_MISSING" ;;
esac
case $answer in
  ok) exit 0 ;;
  busy*) echo "E: Could not get lock $TUVOLO_SETUP_TEST_ROOT/$lock. It is held by process 4242 (apt-get)" >&2 ;;
  *) echo "$failure" >&2 ;;
esac
exit 100)sh");
        writeScript(bin_ / "sudo", R"sh(if [ "$1" = -n ]; then shift; fi
exec "$@")sh");
        writeScript(bin_ / "cmake", R"sh(echo "cmake $*" >> "${FAKE_LOG:-/dev/null}"
exit 1)sh");
    }

    // A PATH with the fakes first.
    std::string path() const {
        const char* const found = std::getenv("PATH");
        return bin_.string() + ":" + (found ? found : "/usr/bin:/bin");
    }

private:
    testsupport::TempDir dir_;
    fs::path bin_ = dir_.path() / "bin";
};

// The lines of a text.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// A lock on a file taken as apt and dpkg take theirs (fcntl, the whole file), by this process.
class HeldLock {
public:
    explicit HeldLock(const fs::path& file) {
        fs::create_directories(file.parent_path());
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        held_ = fd_ >= 0 && ::fcntl(fd_, F_SETLK, &whole) == 0;
    }
    // Closing the file lets go of the lock.
    ~HeldLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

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
    // Every package missing, and an installation that fails.
    const FakeTools tools;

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
            "env -u FAKE_MISSING " + cacheHome + " FAKE_INSTALL=fail TUVOLO_SETUP_TEST_ROOT='" +
            (l.top / "root").string() + "' HOME='" + l.home.string() + "' PATH='" + tools.path() + "' '" +
            TUVOLO_SOURCE_DIR + "/scripts/setup' 2>&1");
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

TEST(SetupScript, WaitsWhileThePackageManagerIsBusyAndNotesOnlyAFailedAttempt) {
    const FakeTools tools;
    enum class Held { None, Lists, Dpkg };
    struct Case {
        const char* what;
        Held held; // the lock this test holds until set-up says it waits for it
        const char* update;
        const char* install;
        bool installed, noted;
    };
    const Case cases[] = {
        {"the lists' lock held, then let go", Held::Lists, "ok", "ok", true, false},
        {"dpkg's lock held, then let go", Held::Dpkg, "ok", "ok", true, false},
        {"the lists' lock taken as update starts, then let go", Held::None, "busy-once", "ok", true, false},
        {"dpkg's lock still held when apt gives up", Held::None, "ok", "busy", false, false},
        {"offline", Held::None, "fail", "ok", false, true},
        {"a package apt does not know", Held::None, "ok", "fail", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir temp;
        const fs::path root = temp.path() / "root", home = temp.path() / "home", log = temp.path() / "log",
                       out = temp.path() / "out";
        fs::create_directories(home);
        const fs::path note = home / ".cache" / "tuvolo" / "setup-failed";
        const std::string command =
            "env -u XDG_CACHE_HOME HOME='" + home.string() + "' PATH='" + tools.path() +
            "' TUVOLO_SETUP_TEST_ROOT='" + root.string() + "' FAKE_LOG='" + log.string() +
            "' FAKE_MISSING='libpng-dev stress-ng' FAKE_UPDATE=" + c.update + " FAKE_INSTALL=" + c.install +
            " '" + TUVOLO_SOURCE_DIR + "/scripts/setup' > '" + out.string() + "' 2>&1";

        const fs::path lockFile =
            c.held == Held::Lists ? root / "var/lib/apt/lists/lock" : root / "var/lib/dpkg/lock-frontend";
        std::optional<HeldLock> lock;
        if (c.held != Held::None) {
            lock.emplace(lockFile);
            ASSERT_TRUE(lock->held());
        }
        testsupport::ChildRun run;
        std::atomic<bool> ended{false};
        std::thread child([&] {
            run = testsupport::runChild(command);
            ended = true;
        });
        if (c.held != Held::None) {
            // Set-up cannot get past the lock while this test holds it: what apt-get was asked
            // to do when set-up says it waits is all it does before the lock is let go.
            const std::string waiting =
                "setup: the package manager is busy (process " + std::to_string(getpid());
            while (!ended && testsupport::slurp(out).find(waiting) == std::string::npos)
                usleep(10000);
            const std::string said = testsupport::slurp(out);
            EXPECT_NE(said.find(waiting), std::string::npos) << said;
            EXPECT_NE(said.find("holds " + lockFile.string() + "); waiting for it"), std::string::npos)
                << said;
            const std::string before = testsupport::slurp(log);
            EXPECT_EQ(countOf(before, " update"), c.held == Held::Lists ? 0u : 1u) << before;
            EXPECT_EQ(countOf(before, " install "), 0u) << before;
            lock.reset();
        }
        child.join();
        const std::string said = testsupport::slurp(out);
        ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << said;
        const std::string calls = testsupport::slurp(log);
        // Each call may wait for dpkg's lock as long as set-up may.
        for (const std::string& call : linesOf(calls))
            EXPECT_EQ(call.rfind("apt-get -o DPkg::Lock::Timeout=", 0), 0u) << call;
        EXPECT_EQ(countOf(calls, " install -y -q --no-install-recommends --no-upgrade libpng-dev stress-ng"),
                  std::string(c.update) == "fail" ? 0u : 1u)
            << calls;
        if (c.held == Held::None) {
            EXPECT_EQ(said.find("the package manager is busy"), std::string::npos) << said;
        }
        EXPECT_EQ(said.find("setup: could not install") != std::string::npos, c.noted) << said;
        EXPECT_EQ(said.find("setup: the package manager is still busy") != std::string::npos,
                  !c.installed && !c.noted)
            << said;
        EXPECT_EQ(fs::exists(note), c.noted);

        // A run after a failed attempt leaves apt alone; after a busy one it tries again.
        const testsupport::ChildRun again = testsupport::runChild(command);
        const std::string saidAgain = testsupport::slurp(out);
        ASSERT_TRUE(WIFEXITED(again.status) && WEXITSTATUS(again.status) == 0) << saidAgain;
        EXPECT_EQ(countOf(testsupport::slurp(log), " update") > countOf(calls, " update"), !c.noted)
            << saidAgain;
        if (c.noted) {
            EXPECT_NE(saidAgain.find("is not repeated"), std::string::npos) << saidAgain;
        }
    }
}

TEST(SetupScript, RunAndTestStopInOneLineWhileTheirBuildMissesAPackage) {
    const FakeTools tools;
    struct Case {
        const char* script;
        const char* missing;
        const char* install; // how apt-get answers the installation
        const char* needed;  // what the script stops for; empty: its build starts
    };
    const Case cases[] = {
        {"run", "libsdl2-dev libgtest-dev stress-ng", "fail", "libsdl2-dev"},
        {"test", "libsdl2-dev libgtest-dev stress-ng", "fail", "libsdl2-dev libgtest-dev"},
        {"run", "libsdl2-dev fonts-dejavu-core", "busy", "libsdl2-dev fonts-dejavu-core"},
        // Only the tests, a tool or the game's run need these.
        {"run", "libgtest-dev libtsan2 stress-ng xvfb libgl1-mesa-dri clang", "fail", ""},
        {"test", "stress-ng xvfb libc6-dbg libbenchmark-dev", "fail", ""},
    };
    const std::string sudo = geteuid() == 0 ? "" : "sudo ";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " without " + c.missing);
        testsupport::TempDir temp;
        const fs::path home = temp.path() / "home", log = temp.path() / "log";
        fs::create_directories(home);
        const testsupport::ChildRun run = testsupport::runChild(
            "env -u XDG_CACHE_HOME HOME='" + home.string() + "' PATH='" + tools.path() +
            "' TUVOLO_SETUP_TEST_ROOT='" + (temp.path() / "root").string() + "' FAKE_LOG='" + log.string() +
            "' FAKE_MISSING='" + c.missing + "' FAKE_INSTALL=" + c.install + " TUVOLO_JOBS=1 '" +
            TUVOLO_SOURCE_DIR + "/scripts/" + c.script + "' 2>&1");
        ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) != 0) << run.output;
        const std::string calls = testsupport::slurp(log);
        EXPECT_EQ(countOf(calls, " install "), 1u) << calls;
        std::vector<std::string> said;
        for (const std::string& line : linesOf(run.output))
            if (line.rfind(std::string(c.script) + ": ", 0) == 0) said.push_back(line);
        if (*c.needed) {
            EXPECT_EQ(calls.find("cmake"), std::string::npos) << "the build began";
            const std::string which = std::string(c.script) == "run" ? "the game's build" : "the test build";
            ASSERT_EQ(said.size(), 1u) << run.output;
            EXPECT_EQ(said[0], std::string(c.script) + ": " + which +
                                   " needs packages that are not installed: " + c.needed +
                                   "; install them with: " + sudo + "apt-get install " + c.needed);
        } else {
            EXPECT_NE(calls.find("cmake -S . -B build"), std::string::npos) << "the build did not begin\n"
                                                                            << run.output;
            EXPECT_TRUE(said.empty()) << run.output;
        }
    }
}
