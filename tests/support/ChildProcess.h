#pragma once
// A shell command run to its end with its output collected, for tests that run part of
// themselves in a child process (a crash or a fatal error there ends only the child).
//
// The run has a way out whatever the child does: once the command has ended, a process it
// left behind (holding the output open) is waited for a few seconds at most, then told in
// `outlived`; and a command still running after kLongest is ended with its process group, so
// that a hang fails the test instead of holding the whole run.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

extern char** environ;

namespace testsupport {

struct ChildRun {
    int status = -1; // as waitpid gives it; -1 when the command could not start
    std::string output;
    // A process the command started still held its output some seconds after it ended.
    bool outlived = false;
    // The command ran past the longest a child may take and was ended.
    bool timedOut = false;
};

inline ChildRun runChild(const std::string& command) {
    using Clock = std::chrono::steady_clock;
    // Only a hang reaches these: the longest child of a test runs for a few minutes on a loaded
    // two-core machine.
    constexpr auto kLongest = std::chrono::minutes(15);
    constexpr auto kOutlivedWait = std::chrono::seconds(5);

    ChildRun run;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0); // a group of its own, ended whole on a hang
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(command.c_str()),
                    nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return run;
    }

    const auto killAt = Clock::now() + kLongest;
    Clock::time_point giveUpAt = Clock::time_point::max();
    bool ended = false, closed = false;
    for (;;) {
        if (!ended) {
            int status = 0;
            const pid_t waited = waitpid(pid, &status, WNOHANG);
            if (waited == pid || (waited < 0 && errno != EINTR)) {
                ended = true;
                run.status = waited == pid ? status : -1;
                giveUpAt = Clock::now() + kOutlivedWait;
            } else if (!run.timedOut && Clock::now() >= killAt) {
                run.timedOut = true;
                kill(-pid, SIGKILL);
                kill(pid, SIGKILL);
            }
        }
        if (ended && (closed || Clock::now() >= giveUpAt)) {
            run.outlived = !closed;
            break;
        }
        if (closed) { // the command closed its output: only its end is left to wait for
            usleep(20000);
            continue;
        }
        pollfd readable{fds[0], POLLIN, 0};
        if (poll(&readable, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got > 0)
            run.output.append(buffer, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR)
            closed = true;
    }
    close(fds[0]);
    if (run.timedOut) run.output += "\n[the command was still running after 15 minutes: ended]\n";
    if (run.outlived)
        run.output += "\n[a process the command started still held its output after it ended]\n";
    return run;
}

// Runs this test program again with `environment` ("NAME=value ..." before the command) and its
// leak check off, running only the tests `filter` names: the test whose variable the environment
// sets runs the child's part there.
inline ChildRun runThisProgram(const std::string& environment, const std::string& filter) {
    return runChild(environment + " ASAN_OPTIONS=detect_leaks=0 /proc/" + std::to_string(getpid()) +
                    "/exe --gtest_filter=" + filter + " 2>&1");
}

} // namespace testsupport
