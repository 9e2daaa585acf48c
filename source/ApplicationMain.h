#pragma once
// The game's entry: builds the application with its meta data, registers the fonts and asset
// libraries, opens the window, shows the engine's loading screen while the libraries load,
// hands over to the root display object and runs the application loop. The program reads no
// command-line options.

#include <functional>

namespace app {
class Application;
}
namespace display {
class Stage;
}

class ApplicationMain {
public:
    static constexpr const char* FILE = "Sundae Glow Tuvolo Rilo Mod";
    static constexpr const char* NAME = "Sundae Glow Tuvolo' + Rilo";

    // Runs the application loop and gives its exit code: exec() unless set (tests drive the
    // application on an injected clock).
    static std::function<int(app::Application&)> runLoop;

    // The process's whole run: takes the terminate signals over first thing, runs the game
    // (an escaping error shown in the "Error" box, code -1) under the close's watch, then ends
    // the process with the code without static destructors or the libraries' finalizers (the
    // saves are written by then; what runs there is not bounded), the watch on to the end.
    [[noreturn]] static void run();
    // The game inside a program of its own (tests): returns the exit code of the loop once
    // every video has stopped (see LibVlcPlayer::releaseAll), under the close's watch.
    static int main();
    // How long main() waits for the videos to stop, counted from the application loop's end
    // (the window's teardown included), and how the process ends when they have not: by
    // default at once with the loop's exit code, without its teardown (libVLC's threads would
    // go on in the libraries it tears down; the saves are written already). A test program
    // that runs the game inside itself waits longer and fails instead, since the game's ending
    // would end its tests unreported, with the game's code.
    static constexpr double VIDEO_STOP_WAIT_MS = 1000;
    static double videoStopWaitMs;
    // How long after a close the game may run: the close button, the game's own end, SIGTERM or
    // SIGINT, counted from the request (a signal's from when it came) whatever the game's
    // thread is doing meanwhile (a frame the machine's load holds, the exit listeners, the
    // window's teardown, the wait for the videos). Past it, a watch that lasts to the process's end ends it
    // with the request's code, without its teardown: the saves are written as they change, each
    // write complete before it replaces the file, so nothing is lost. An alert box up after a
    // close request (not a signal's: the box closes then) holds the count until it closes.
    static constexpr double CLOSE_LIMIT_MS = 1500;
    static double closeLimitMs;
    // Called (on the watch's thread for a close past its limit) just before the process ends
    // without its teardown; a test program that runs the game inside itself fails there.
    static std::function<void(int code)> leaveWithoutTeardown;
    // main() without the watch: the loop, then the wait for the videos.
    static int body();
    static int create();
    // Once the libraries are loaded and the loading screen is done.
    static void start(display::Stage& stage);

    ApplicationMain() = delete;
};
