// The release thread: releases run in order off the thread that posts them, a post never waits
// for one that blocks, one that throws does not stop the next (and is traced), and the
// thread's end runs what is still queued.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/vlc/ReleaseThread.h"
#include "runtime/Error.h"

using vlc::ReleaseThread;

TEST(ReleaseThread, RunsInOrderOffThePostingThreadWithoutHoldingItUp) {
    std::promise<void> unblock;
    std::shared_future<void> gate = unblock.get_future().share();
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> where;
    const auto note = [&](int n) {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(n);
        where.push_back(std::this_thread::get_id());
    };
    // Lines traced from the release thread; the trace runs its sink under a lock of its own.
    struct Traced {
        std::vector<std::string> lines;
        rt::TraceSink previous = rt::setTraceSink([this](const std::string& line) { lines.push_back(line); });
        ~Traced() { rt::setTraceSink(std::move(previous)); }
    } traced;
    {
        ReleaseThread thread;
        // The first blocks as a stop that waits for a video to open does.
        thread.post([&, gate] {
            gate.wait();
            note(1);
        });
        thread.post([] { throw std::runtime_error("no player"); });
        thread.post([&] { note(2); });
        thread.post(nullptr); // nothing to run, not queued
        EXPECT_EQ(thread.pending(), 3u);
        EXPECT_FALSE(thread.waitIdle(20));
        for (double odd : {0.0, -1.0, std::nan("")})
            EXPECT_FALSE(thread.waitIdle(odd)) << odd;
        unblock.set_value();
        EXPECT_TRUE(thread.waitIdle(30000));
        EXPECT_EQ(thread.pending(), 0u);
        EXPECT_EQ(order, (std::vector<int>{1, 2}));
        ASSERT_EQ(traced.lines.size(), 1u);
        EXPECT_NE(traced.lines[0].find("a video release failed: no player"), std::string::npos)
            << traced.lines[0];
        for (std::thread::id id : where)
            EXPECT_NE(id, std::this_thread::get_id());

        // Posted again after going idle: the same thread takes it.
        thread.post([&] { note(3); });
        EXPECT_TRUE(thread.waitIdle(30000));
        ASSERT_EQ(where.size(), 3u);
        EXPECT_EQ(where[2], where[0]);
    }
}

TEST(ReleaseThread, ItsEndRunsWhatIsStillQueued) {
    std::atomic<int> ran{0};
    std::promise<void> unblock;
    std::shared_future<void> gate = unblock.get_future().share();
    {
        ReleaseThread thread;
        thread.post([&, gate] {
            gate.wait();
            ++ran;
        });
        for (int i = 0; i < 5; ++i)
            thread.post([&] { ++ran; });
        unblock.set_value();
    }
    EXPECT_EQ(ran.load(), 6);
    ReleaseThread unused; // never started: its end has no thread to join
}
