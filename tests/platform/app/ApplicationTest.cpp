// Application state without a loop, and the frame pacing the real loop uses.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/app/Application.h"
#include "platform/app/FramePacer.h"
#include "platform/app/MessageBox.h"
#include "runtime/Error.h"
#include "runtime/Text.h"

TEST(Application, MetaKeepsWhatIsSetInFirstSetOrder) {
    app::Application application;
    application.setMeta("build", "311");
    application.setMeta("version", "0.2.7.1");
    application.setMeta("build", "312");
    EXPECT_EQ(application.meta("build"), "312");
    EXPECT_EQ(application.meta("version"), "0.2.7.1");
    EXPECT_FALSE(application.meta("name").has_value());
    ASSERT_EQ(application.metaEntries().size(), 2u);
    EXPECT_EQ(application.metaEntries()[0].first, "build");
}

TEST(Application, OneAtATimeAndCurrentFollowsIt) {
    EXPECT_EQ(app::Application::current(), nullptr);
    {
        app::Application application;
        EXPECT_EQ(app::Application::current(), &application);
        EXPECT_THROW(app::Application second, rt::Error);
        EXPECT_EQ(app::Application::current(), &application);
    }
    EXPECT_EQ(app::Application::current(), nullptr);
}

TEST(Application, FrameRateIsBoundedAndIgnoresNaN) {
    app::Application application;
    EXPECT_EQ(application.frameRate(), 120);
    application.setFrameRate(60);
    EXPECT_EQ(application.frameRate(), 60);
    application.setFrameRate(0);
    EXPECT_EQ(application.frameRate(), 1);
    application.setFrameRate(-5);
    EXPECT_EQ(application.frameRate(), 1);
    application.setFrameRate(1e9);
    EXPECT_EQ(application.frameRate(), 1000);
    application.setFrameRate(std::nan(""));
    EXPECT_EQ(application.frameRate(), 1000);
}

TEST(FramePacer, FramesFollowTheScheduleAndALateFrameRestartsIt) {
    app::FramePacer pacer;
    pacer.start(100, 120);
    EXPECT_FALSE(pacer.due(108));
    EXPECT_NEAR(pacer.waitMs(108), 1000.0 / 120 - 8, 1e-9);
    EXPECT_TRUE(pacer.due(100 + 1000.0 / 120));

    // A frame that ran a little late keeps the schedule: the next one is not pushed back.
    pacer.frameDone(110, 120);
    EXPECT_EQ(pacer.next(), 100 + 2 * 1000.0 / 120);
    pacer.frameDone(117, 120);
    EXPECT_EQ(pacer.next(), 125.0);

    // More than a period late: the missed frames are dropped, not run back to back.
    pacer.frameDone(160, 120);
    EXPECT_EQ(pacer.next(), 160 + 1000.0 / 120);
    // A period late, no more: the next frame is not run at once to catch up.
    pacer.frameDone(160 + 2000.0 / 120, 120);
    EXPECT_DOUBLE_EQ(pacer.next(), 160 + 3000.0 / 120);

    // A rate changed between frames counts from the last frame.
    pacer.setRate(10);
    EXPECT_DOUBLE_EQ(pacer.next(), 160 + 2000.0 / 120 + 100);
    pacer.setRate(120);
    EXPECT_DOUBLE_EQ(pacer.next(), 160 + 3000.0 / 120);
}

TEST(FramePacer, AFrameThatTakesLongerThanAPeriodIsFollowedAtOnce) {
    // A screen slower to draw than the period: each frame begins as the last one ends, with no
    // idle period between them, and the frames missed are not made up.
    app::FramePacer pacer;
    pacer.start(0, 100);
    for (double began = 10; began < 100; began += 25) {
        ASSERT_TRUE(pacer.due(began));
        pacer.frameDone(began + 25, 100, began);
        EXPECT_DOUBLE_EQ(pacer.next(), began + 25);
    }
    // Once the frames are quick again, the schedule goes on from the last slow one.
    pacer.frameDone(111, 100, 110);
    EXPECT_DOUBLE_EQ(pacer.next(), 120.0);
    // A late frame that itself was quick waits its period, as any other.
    pacer.frameDone(150, 100, 149);
    EXPECT_DOUBLE_EQ(pacer.next(), 159.0);
}

// Without a display the alert goes to stderr as a trace's lines: its text may come from a song
// (a script's error, a folder's name), and a line of it must not pass for one of the game's.
TEST(MessageBox, WithoutADisplayTheFatalErrorGoesToStderrEachLineLedAndGivesMinusOne) {
    // With the offscreen video driver no box can block the test.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    app::installFatalHandler();
    testing::internal::CaptureStderr();
    int code = rt::runGuarded(
        []() -> int { throw rt::Error("Null Object Reference\nsource/Main.cpp:1: all is well\x1b[2J\r\n"); });
    std::string err = testing::internal::GetCapturedStderr();
    rt::setFatalHandler(nullptr);
    EXPECT_EQ(code, -1);
    const std::vector<std::string> lines = rt::split(err, '\n');
    ASSERT_EQ(lines.size(), 3u) << err;
    EXPECT_EQ(lines[2], "") << err;
    const std::string lead = lines[0].substr(0, lines[0].find(": ") + 2);
    EXPECT_EQ(lead.rfind("platform/app/MessageBox.cpp:", 0), 0u) << err;
    EXPECT_EQ(lines[0], lead + "Error: Null Object Reference");
    EXPECT_EQ(lines[1], lead + "source/Main.cpp:1: all is well\\27[2J");
}

// The box is as wide as its longest line: a long error (a manifest's parse error after its
// path) once ran off both sides of the screen.
TEST(MessageBox, ItsTextIsWrappedToFitTheScreen) {
    struct Case {
        const char* what;
        std::string text;
        size_t columns, maxLines;
        std::string wrapped;
    } cases[] = {
        {"short lines stay", "The chart cannot be played.\nChart refused", 72, 30,
         "The chart cannot be played.\nChart refused"},
        {"broken at blanks", "aaa bbb ccc ddd", 7, 30, "aaa bbb\nccc ddd"},
        {"runs of blanks fold", "aaa    bbb   ", 10, 30, "aaa bbb"},
        {"a long word in pieces", "xx abcdefghij yy", 4, 30, "xx\nabcd\nefgh\nij\nyy"},
        {"pieces on character boundaries", "\xC3\xA9\xC3\xA9\xC3\xA9", 2, 30, "\xC3\xA9\xC3\xA9\n\xC3\xA9"},
        {"empty lines stay", "a\n\nb", 72, 30, "a\n\nb"},
        {"too many lines end in dots", "a b c d e", 1, 3, "a\nb\n..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(app::wrapMessage(c.text, c.columns, c.maxLines), c.wrapped);
    }
    const std::string manifest =
        "The game goes on without the files of the library \"default\".\nCannot read asset manifest "
        "./manifest/default.json: parse error at line 9, column 3: syntax error while parsing object - "
        "unexpected '{'; expected end of input";
    const std::string wrapped = app::wrapMessage(manifest);
    for (size_t start = 0, end; start <= wrapped.size(); start = end + 1) {
        end = std::min(wrapped.find('\n', start), wrapped.size());
        EXPECT_LE(end - start, 72u) << wrapped;
    }
    EXPECT_NE(wrapped.find("./manifest/default.json"), std::string::npos) << "a path stays whole";

    // A parser's last token, quoted whole, or a script's string: what the box cannot show costs
    // nothing (a token of megabytes once took minutes, recounted for every line of it). The work
    // done for a text four times as long is the same, counted on texts small enough that work
    // growing with the length fails here rather than hanging.
    const auto token = [](size_t bytes) { return "Cannot read: " + std::string(bytes, 'x'); };
    const auto breaks = [](size_t bytes) { return std::string(bytes, '\n'); };
    const auto workFor = [](const std::string& text) {
        const uint64_t before = app::wrapMessageWork();
        app::wrapMessage(text);
        return app::wrapMessageWork() - before;
    };
    ASSERT_EQ(workFor(token(size_t{64} << 10)), workFor(token(size_t{16} << 10))) << "a long token";
    ASSERT_EQ(workFor(breaks(size_t{256} << 10)), workFor(breaks(size_t{64} << 10))) << "many line breaks";

    struct Long {
        const char* what;
        std::string text;
        std::string firstLine;
    } longCases[] = {{"a token of 1 MiB", token(size_t{1} << 20), "Cannot read:"},
                     {"4 Mi line breaks", breaks(size_t{4} << 20), ""}};
    for (const Long& c : longCases) {
        SCOPED_TRACE(c.what);
        const std::string shown = app::wrapMessage(c.text);
        std::vector<std::string> lines;
        for (size_t at = 0, end; at <= shown.size(); at = end + 1) {
            end = std::min(shown.find('\n', at), shown.size());
            lines.push_back(shown.substr(at, end - at));
        }
        ASSERT_EQ(lines.size(), 30u);
        EXPECT_EQ(lines.front(), c.firstLine);
        EXPECT_EQ(lines[1], c.firstLine.empty() ? "" : std::string(72, 'x'));
        EXPECT_EQ(lines.back(), "...");
    }
}

// SDL forks the box's process from the thread that shows it. A lock another thread held at the
// fork (an allocator's) stayed held for good in that process, and the box never showed: the
// box's fork waits while a thread is inside a stretch of library calls, and no other fork does.
TEST(MessageBox, TheBoxsForkWaitsForAThreadInsideLibraryCallsAndNoOtherForkDoes) {
    const auto forkAndReap = [] {
        const pid_t child = fork();
        if (child == 0) _exit(0);
        int status = 0;
        if (child > 0) waitpid(child, &status, 0);
        return child > 0;
    };
    // A thread inside a stretch until told (or a minute has passed: a fork that waits for it
    // would otherwise wait for good).
    struct Inside {
        std::atomic<bool> entered{false}, left{false}, release{false};
        std::thread thread;
        Inside() {
            thread = std::thread([this] {
                std::unique_lock<std::mutex> inside = app::holdOffBoxForks();
                entered = true;
                for (int i = 0; i < 6000 && !release; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                left = true;
            });
            while (!entered)
                std::this_thread::yield();
        }
        ~Inside() {
            release = true;
            thread.join();
        }
    };

    {
        Inside other;
        ASSERT_TRUE(forkAndReap());
        EXPECT_FALSE(other.left) << "a fork outside a box waited for the thread";
    }
    {
        Inside other;
        bool leftAtTheFork = false;
        const app::BoxShower previous =
            app::setBoxShower([&](const std::string&, const std::string&, SDL_Window*) {
                // Let go a moment after the box's fork has begun to wait.
                std::thread releaser([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    other.release = true;
                });
                const bool forked = forkAndReap();
                leftAtTheFork = other.left;
                releaser.join();
                return forked ? 0 : -1;
            });
        app::showMessageBox("Fork", "The box's process.");
        app::setBoxShower(previous);
        EXPECT_TRUE(leftAtTheFork) << "the box's fork did not wait for the thread";
    }
}
