// Closes the game at the moments a close was seen to run long, again and again, on a loaded
// two-core machine: each run is the whole game's process (from its entry to its end, as a
// player's runs) in a child process under an X server of this program's own (Xvfb), steered
// from its frames to the scene, where another thread of the child closes the game at a moment
// spread evenly from 0 to the scene's latest, at any point of a frame: even runs ask the window
// to close as a window manager's close button does, odd ones send the process a SIGTERM, as a
// desktop that logs out does. The scenes:
//   cutscene  the first story cutscene starting, with libVLC itself (0 to 2.5 s after it came);
//   intro     the title's intro lines (0 to 2.5 s after the title came);
//   skip      the moment Enter skips the intro (0 to 0.5 s after the press);
//   check     the title's version check under way, on a server that never answers the TLS
//             handshake (0 to 2.5 s after the request started).
// The game's part of each close is the time from the request to the process's end, as this
// program sees it (reaped). A run whose process has not ended 20 s after its close is killed and
// counted as a hang.
//
// This program pins itself and its children to cores 0 and 1 and starts
// `stress-ng --vm 2 --vm-bytes 64M` beside them on the same cores (when stress-ng is on the
// PATH), then prints one line per run and, for each scene, the hangs, the exits other than 0,
// the closes over 2 s, and the median and largest of the game's part.
//
//   bench_close_at_cutscene [--runs N] [--scenes cutscene,intro,skip,check] [--no-stress] [--no-pin]

#include <SDL.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "nexus/NxG.h"
#include "platform/app/Application.h"
#include "platform/app/HttpGet.h"
#include "platform/app/LostWindowWatch.h"
#include "platform/app/Window.h"
#include "source/ApplicationMain.h"
#include "source/CutsceneState.h"
#include "source/StoryMenuState.h"
#include "source/TitleState.h"
#include "tests/support/GameChild.h"
#include "tests/support/XvfbServer.h"

extern char** environ;

namespace {

constexpr const char* kChildVariable = "TUVOLO_CLOSE_BENCH_CHILD";
constexpr double kHangSeconds = 20;     // after the close
constexpr double kNoCloseSeconds = 180; // a child that never reaches the cutscene
constexpr double kTargetSeconds = 2;

// ---- the child ------------------------------------------------------------------------------

// An Enter press as the window's events bring it.
void pressEnter(app::Application& application) {
    for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event event{};
        event.type = type;
        event.key.windowID = SDL_GetWindowID(application.window()->sdlWindow());
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = SDL_SCANCODE_RETURN;
        event.key.keysym.sym = SDLK_RETURN;
        SDL_PushEvent(&event);
    }
}

[[noreturn]] void closingChild(double delaySeconds, bool sigterm, const std::string& scene) {
    std::filesystem::current_path(TUVOLO_BUILD_DIR);
    // A server that takes the connection and never answers: the check stays in its TLS library.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        std::fprintf(stderr, "no server for the version check\n");
    TitleState::versionUrl =
        "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/version.downloadMe";
    // The game's own exit without its teardown, after a close past its limit.
    ApplicationMain::leaveWithoutTeardown = [](int code) {
        std::printf("LEFT AT %.6f\n", testsupport::steadySeconds());
        std::fflush(stdout);
        std::_Exit(code);
    };
    enum { Starting, Menu, Confirmed, Title, Skipped, Accepted, Closing } step = Starting;
    double titleAt = 0;
    std::thread closer; // left running: the process ends under it
    const auto closeAfter = [&closer, delaySeconds, sigterm](app::Application& application) {
        const app::LostWindowWatch* watch = application.window()->lostWatch();
        const unsigned long window = watch ? watch->xWindow() : 0;
        const auto at = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(delaySeconds));
        closer = std::thread([at, window, sigterm] {
            std::this_thread::sleep_until(at);
            const double closedAt = testsupport::steadySeconds();
            const bool sent =
                sigterm ? kill(getpid(), SIGTERM) == 0 : window && testsupport::askToCloseFromOutside(window);
            std::printf("%s AT %.6f\n", sent ? "CLOSED" : "NOT CLOSED", closedAt);
            std::fflush(stdout);
        });
        closer.detach();
    };
    testsupport::runSteeredProcess(
        120 * 120,
        [&](app::Application& application, const Ref<NxState>& state) {
            if (step == Closing) return;
            if (scene == "cutscene") {
                if (step == Starting && state && NxG::save) {
                    NxG::switchState(make<StoryMenuState>());
                    step = Menu;
                } else if (step == Menu && rt::cast<StoryMenuState>(state)) {
                    rt::cast<StoryMenuState>(state)->selectWeek(); // week 1, as the menu opens
                    step = Confirmed;
                } else if (step == Confirmed && rt::cast<CutsceneState>(state)) {
                    step = Closing;
                    closeAfter(application);
                }
                return;
            }
            const Ref<TitleState> title = rt::cast<TitleState>(state);
            if (!title) return;
            if (step == Starting) {
                step = Title;
                titleAt = testsupport::steadySeconds();
                if (scene == "intro") step = Closing, closeAfter(application);
            } else if (step == Title && testsupport::steadySeconds() > titleAt + 1.5) {
                // Well into the intro's lines.
                pressEnter(application);
                step = Skipped;
                if (scene == "skip") step = Closing, closeAfter(application);
            } else if (step == Skipped && title->skippedIntro &&
                       testsupport::steadySeconds() > titleAt + 2.5) {
                pressEnter(application); // the check starts two seconds later
                step = Accepted;
            } else if (step == Accepted && app::HttpGet::inFlight() > 0) {
                step = Closing;
                closeAfter(application);
            }
        },
        ApplicationMain::CLOSE_LIMIT_MS);
}

// ---- the parent -----------------------------------------------------------------------------

struct Run {
    double delay = 0;
    bool sigterm = false;
    bool hang = false, reached = false, leftWithoutTeardown = false;
    int code = -1;      // the exit code; -1 for a signal
    double game = -1;   // the game's part of the close (to the process's end), s
    std::string output; // what it printed, for a run that went wrong
};

double numberAfter(const std::string& output, const std::string& prefix) {
    return testsupport::numberAfter(output, prefix);
}

Run runOnce(const std::string& display, const std::string& dataDir, const std::string& scene, double delay,
            bool sigterm) {
    Run run;
    run.delay = delay;
    run.sigterm = sigterm;
    int fds[2];
    if (pipe(fds) != 0) return run;
    const std::string order = std::to_string(delay) + (sigterm ? ":term:" : ":ask:") + scene;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        setenv(kChildVariable, order.c_str(), 1);
        setenv("DISPLAY", (":" + display).c_str(), 1);
        setenv("XDG_DATA_HOME", dataDir.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        char* argv[] = {const_cast<char*>("bench_close_at_cutscene"), nullptr};
        execve("/proc/self/exe", argv, environ);
        _exit(127);
    }
    close(fds[1]);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    const double started = testsupport::steadySeconds();
    bool open = true;
    while (open) {
        const double closedAt = numberAfter(run.output, "CLOSED AT ");
        const double deadline = closedAt >= 0 ? closedAt + kHangSeconds : started + kNoCloseSeconds;
        const double left = deadline - testsupport::steadySeconds();
        if (left <= 0) {
            run.hang = closedAt >= 0;
            kill(pid, SIGKILL); // our own child
            break;
        }
        pollfd readable{fds[0], POLLIN, 0};
        poll(&readable, 1, static_cast<int>(std::min(left, 1.0) * 1000) + 1);
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n > 0) {
                run.output.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n == 0) open = false;
            break;
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double ended = testsupport::steadySeconds();
    close(fds[0]);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const double closedAt = numberAfter(run.output, "CLOSED AT ");
    run.reached = closedAt >= 0;
    run.leftWithoutTeardown = numberAfter(run.output, "LEFT AT ") >= 0;
    if (run.reached && !run.hang) run.game = ended - closedAt;
    return run;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// stress-ng beside the runs, on the cores this process is pinned to; 0 when there is none.
pid_t startStress() {
    char* argv[] = {const_cast<char*>("stress-ng"),
                    const_cast<char*>("--vm"),
                    const_cast<char*>("2"),
                    const_cast<char*>("--vm-bytes"),
                    const_cast<char*>("64M"),
                    const_cast<char*>("--quiet"),
                    nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "stress-ng", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : 0;
}

} // namespace

// The latest moment of a scene's closes, after its start.
double latestOf(const std::string& scene) {
    return scene == "skip" ? 0.5 : 2.5;
}

int main(int argc, char** argv) {
    if (const char* order = std::getenv(kChildVariable)) {
        const std::string text = order;
        const size_t sceneAt = text.rfind(':');
        closingChild(std::atof(text.c_str()), text.find(":term") != std::string::npos,
                     sceneAt == std::string::npos ? "cutscene" : text.substr(sceneAt + 1));
    }
    int runs = 200;
    std::vector<std::string> scenes = {"cutscene", "intro", "skip", "check"};
    bool stress = true, pin = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--scenes" && i + 1 < argc) {
            scenes.clear();
            std::string list = argv[++i];
            for (size_t at = 0; at <= list.size();) {
                const size_t end = std::min(list.find(',', at), list.size());
                const std::string scene = list.substr(at, end - at);
                if (scene == "cutscene" || scene == "intro" || scene == "skip" || scene == "check")
                    scenes.push_back(scene);
                at = end + 1;
            }
        } else if (arg == "--no-stress") {
            stress = false;
        } else if (arg == "--no-pin") {
            pin = false;
        } else {
            scenes.clear();
        }
        if (scenes.empty()) {
            std::fprintf(
                stderr,
                "usage: %s [--runs N] [--scenes cutscene,intro,skip,check] [--no-stress] [--no-pin]\n",
                argv[0]);
            return 2;
        }
    }
    if (pin) {
        cpu_set_t cores;
        CPU_ZERO(&cores);
        CPU_SET(0, &cores);
        CPU_SET(1, &cores);
        if (sched_setaffinity(0, sizeof cores, &cores) != 0) std::perror("pinning to cores 0 and 1");
    }
    const pid_t stressPid = stress ? startStress() : 0;
    if (stress && !stressPid) std::fprintf(stderr, "no stress-ng on the PATH: the runs go unloaded\n");
    testsupport::XvfbServer server;
    if (!server.started() || server.display().empty()) {
        std::fprintf(stderr, "no Xvfb to run an X server\n");
        if (stressPid) kill(stressPid, SIGTERM);
        return 1;
    }
    char pattern[] = "/tmp/tuvolo-close-bench-XXXXXX";
    const std::string dataDir = mkdtemp(pattern);
    std::printf("%d runs a scene, %s, %s\n", runs, pin ? "on cores 0 and 1" : "on every core",
                stressPid ? "beside stress-ng --vm 2 --vm-bytes 64M" : "without load");
    std::fflush(stdout);

    bool failed = false;
    std::vector<std::string> summaries;
    for (const std::string& scene : scenes) {
        const double latest = latestOf(scene);
        std::printf("\n%s: closed 0 to %.2f s after it\n", scene.c_str(), latest);
        std::vector<Run> all;
        for (int i = 0; i < runs; ++i) {
            const double delay = runs > 1 ? latest * i / (runs - 1) : 0;
            const Run run = runOnce(server.display(), dataDir, scene, delay, i % 2 == 1);
            std::printf("run %3d: %s at %.3f s: ", i, run.sigterm ? "SIGTERM" : "close request", run.delay);
            if (run.hang)
                std::printf("HANG (killed %.0f s after the close)\n", kHangSeconds);
            else if (!run.reached)
                std::printf("never closed (code %d)\n", run.code);
            else
                std::printf("game's part %.3f s, code %d%s\n", run.game, run.code,
                            run.leftWithoutTeardown ? ", left without teardown" : "");
            if (run.hang || !run.reached || run.code != 0) {
                const size_t tail = run.output.size() > 1500 ? run.output.size() - 1500 : 0;
                std::printf("  its last output:\n%s\n", run.output.substr(tail).c_str());
            }
            std::fflush(stdout);
            all.push_back(run);
        }

        std::vector<double> times;
        int hangs = 0, unreached = 0, nonZero = 0, over = 0, left = 0;
        for (const Run& run : all) {
            hangs += run.hang;
            unreached += !run.hang && !run.reached;
            nonZero += !run.hang && run.reached && run.code != 0;
            left += run.leftWithoutTeardown;
            if (run.game >= 0) {
                times.push_back(run.game);
                over += run.game > kTargetSeconds;
            }
        }
        failed = failed || hangs || nonZero;
        char line[512];
        std::snprintf(line, sizeof line,
                      "%-8s %d runs: %d hangs, %d never closed, %d ended with a code other than 0, %d left "
                      "without teardown",
                      scene.c_str(), runs, hangs, unreached, nonZero, left);
        std::string summary = line;
        if (!times.empty()) {
            std::snprintf(
                line, sizeof line,
                "; to the process's end: median %.3f s, largest %.3f s, %d over %.0f s (target: none)",
                median(times), *std::max_element(times.begin(), times.end()), over, kTargetSeconds);
            summary += line;
        }
        summaries.push_back(summary);
    }
    std::printf("\n");
    for (const std::string& summary : summaries)
        std::printf("%s\n", summary.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(dataDir, ignored);
    if (stressPid) {
        kill(stressPid, SIGTERM); // the stress-ng this program started
        waitpid(stressPid, nullptr, 0);
    }
    return failed ? 1 : 0;
}
