// A window destroyed by another X client ends the run like a close request (exit code 0), where
// Xlib's default error handler would end the process with 1. Needs an X server: the test
// starts its own Xvfb and runs the window in a child process, which such an error would kill.

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/app/Application.h"
#include "platform/app/EventSink.h"
#include "platform/app/LostWindowWatch.h"
#include "platform/app/Window.h"

extern char** environ;

namespace {

// Another client of the same server destroys the window, as a window manager's close would.
void destroyFromOutside(unsigned long window) {
    void* xlib = SDL_LoadObject("libX11.so.6");
    ASSERT_TRUE(xlib);
    using Open = void* (*)(const char*);
    using Destroy = int (*)(void*, unsigned long);
    using Sync = int (*)(void*, int);
    using Close = int (*)(void*);
    auto open = reinterpret_cast<Open>(SDL_LoadFunction(xlib, "XOpenDisplay"));
    auto destroy = reinterpret_cast<Destroy>(SDL_LoadFunction(xlib, "XDestroyWindow"));
    auto sync = reinterpret_cast<Sync>(SDL_LoadFunction(xlib, "XSync"));
    auto close = reinterpret_cast<Close>(SDL_LoadFunction(xlib, "XCloseDisplay"));
    void* display = open(nullptr);
    ASSERT_TRUE(display);
    destroy(display, window);
    sync(display, 0);
    close(display);
}

// The child: draws frames until the window is destroyed at the third.
int runChild() {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    app::Application application;
    app::Window& window = application.createWindow({});
    if (!window.lostWatch() || !window.lostWatch()->xWindow()) return 3;
    struct Sink : app::EventSink {
        app::Application* app = nullptr;
        app::Window* window = nullptr;
        int frames = 0;
        void onFrame() override {
            window->makeCurrent();
            glClear(GL_COLOR_BUFFER_BIT);
            window->swap();
            if (++frames == 3) destroyFromOutside(window->lostWatch()->xWindow());
            if (frames == 600) app->exit(2); // never noticed
        }
    } sink;
    sink.app = &application;
    sink.window = &window;
    application.setEventSink(&sink);
    return application.exec();
}

} // namespace

TEST(LostWindow, ADestroyedWindowEndsTheRunWithCodeZero) {
    if (std::getenv("TUVOLO_LOST_WINDOW_CHILD")) {
        const int code = runChild();
        std::_Exit(code); // straight out: the gtest run of the child is not the point
    }
    // An X server of our own, on a display it picks and writes to the pipe.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const std::string fd = std::to_string(pipeFds[1]);
    char* argv[] = {const_cast<char*>("Xvfb"),
                    const_cast<char*>("-displayfd"),
                    const_cast<char*>(fd.c_str()),
                    const_cast<char*>("-screen"),
                    const_cast<char*>("0"),
                    const_cast<char*>("1280x800x24"),
                    nullptr};
    pid_t server = 0;
    const int spawned = posix_spawnp(&server, "Xvfb", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        GTEST_SKIP() << "no Xvfb to run an X server";
    }
    std::string display;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
        display += c;
    close(pipeFds[0]);
    struct StopServer {
        pid_t pid;
        ~StopServer() {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    } stopServer{server};
    ASSERT_FALSE(display.empty()) << "Xvfb gave no display";

    const std::string command = "TUVOLO_LOST_WINDOW_CHILD=1 DISPLAY=:" + display +
                                " ASAN_OPTIONS=detect_leaks=0 /proc/" + std::to_string(getpid()) +
                                "/exe --gtest_filter=LostWindow.* 2>&1";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_TRUE(child);
    std::string output;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, child))
        output += buffer;
    const int status = pclose(child);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
}
