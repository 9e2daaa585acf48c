#pragma once
// A test process's home of its own. The engine's store, the game's saves and the chart editor's
// charts go under the XDG data folder (or ~/.local/share), libraries keep their caches and
// settings under the others: a test program run by a contributor would leave them in their real
// home. Every test program's main points HOME and the XDG folders into a folder made for this
// process alone and removed as it exits. A test program started again by one of its tests (a
// child running the game, tests/support/GameChild.h) keeps its parent's home and the folders the
// test gave it; its parent removes the home.
//
// The GL driver's shader cache is the exception: fresh in every process it costs GL suites about
// three times their time (most of it LLVM compiling the same shaders again), so the test
// processes of a build tree share one in `<build tree>/test-cache`.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

class ProcessHome {
public:
    // Names the home that a process made; a child that finds its HOME so named is in its
    // parent's.
    static constexpr const char* kMadeHome = "TUVOLO_TEST_HOME";

    // Sets the environment up, first thing in main (before any thread reads it). False, with a
    // line said, when no home could be made: the program then must not run its tests.
    static bool enter(const std::string& sharedCache) {
        const char* made = std::getenv(kMadeHome);
        const char* home = std::getenv("HOME");
        if (made && home && std::strcmp(made, home) == 0 && isOwnFolder(made)) return true;

        char pattern[] = "/tmp/tuvolo-test-home-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::fprintf(stderr, "test main: cannot make a home for this run in /tmp: %s\n",
                         std::strerror(errno));
            return false;
        }
        path() = pattern;
        owner() = getpid();
        std::atexit(leave);
        const std::string at = path();
        // The runtime folder must exist, private; the others are made by whoever writes there.
        const std::string runtime = at + "/runtime";
        mkdir(runtime.c_str(), 0700);
        setenv("HOME", at.c_str(), 1);
        setenv("XDG_DATA_HOME", (at + "/.local/share").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (at + "/.config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (at + "/.cache").c_str(), 1);
        setenv("XDG_STATE_HOME", (at + "/.local/state").c_str(), 1);
        // No socket of the desktop's session (sound server, presence, display) is found here.
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv(kMadeHome, at.c_str(), 1);
        // Mesa reads the user database's home, not HOME, when XDG_CACHE_HOME is not set; named
        // here, its cache goes to the shared folder, or to this home's where that cannot be made.
        std::error_code ec;
        std::filesystem::create_directories(sharedCache, ec);
        setenv("MESA_SHADER_CACHE_DIR",
               !ec && isOwnFolder(sharedCache) ? sharedCache.c_str() : (at + "/.cache").c_str(), 1);
        return true;
    }

private:
    static std::string& path() {
        static std::string made;
        return made;
    }
    static pid_t& owner() {
        static pid_t pid = 0;
        return pid;
    }

    static bool isOwnFolder(const std::string& folder) {
        struct stat info {};
        return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid();
    }

    // At exit of the process that made the home (not a fork of it that exits): the folder and
    // what is in it, links removed as links, never followed.
    static void leave() {
        if (getpid() != owner() || !isOwnFolder(path())) return;
        std::error_code ec;
        std::filesystem::remove_all(path(), ec);
    }
};

} // namespace testsupport
