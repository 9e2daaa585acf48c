#pragma once
// The game's entry run inside a test program. A player's game waits up to 1 s for its videos to
// stop, then ends the process at once with its exit code; inside a test program that ends the
// program in the middle of a test with code 0, its verdicts unsaid, which ctest counts as a
// pass. libVLC's stop takes seconds on a loaded machine, so here the entry waits as long as only
// a hang takes, and a video that has still not stopped fails the program with a line that says so;
// so does a close: a sanitized game's teardown on a loaded machine takes longer than a player's.

#include <cstdio>
#include <cstdlib>

#include "source/ApplicationMain.h"

namespace testsupport {

class InProcessGame {
public:
    static constexpr double kHangMs = 120000;

    explicit InProcessGame(double videoStopWaitMs = kHangMs) {
        ApplicationMain::videoStopWaitMs = videoStopWaitMs;
        ApplicationMain::closeLimitMs = kHangMs + videoStopWaitMs;
        ApplicationMain::leaveWithoutTeardown = [videoStopWaitMs](int) {
            std::fprintf(stderr,
                         "the game run in this test program left a video that did not stop within %g s, "
                         "or did not end after a close\n",
                         videoStopWaitMs / 1000);
            std::fflush(nullptr);
            std::_Exit(1);
        };
    }
    ~InProcessGame() {
        ApplicationMain::videoStopWaitMs = ApplicationMain::VIDEO_STOP_WAIT_MS;
        ApplicationMain::closeLimitMs = ApplicationMain::CLOSE_LIMIT_MS;
        ApplicationMain::leaveWithoutTeardown = nullptr;
    }
    InProcessGame(const InProcessGame&) = delete;
    InProcessGame& operator=(const InProcessGame&) = delete;

    // ApplicationMain::main() on these terms.
    static int main(double videoStopWaitMs = kHangMs) {
        InProcessGame game(videoStopWaitMs);
        return ApplicationMain::main();
    }
};

} // namespace testsupport
