// A video's own thread: calls run in order off the thread that posts them, a post never waits
// for one that blocks, one that throws does not stop the next (and is traced), the count of
// every thread's calls covers it, and a close drops what is queued and ends the thread, also
// from inside its own call.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/vlc/PlayerThread.h"
#include "runtime/Error.h"

using vlc::PlayerThread;

TEST(PlayerThread, RunsInOrderOffThePostingThreadWithoutHoldingItUp) {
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
    // Lines traced from the thread; the trace runs its sink under a lock of its own.
    struct Traced {
        std::vector<std::string> lines;
        rt::TraceSink previous = rt::setTraceSink([this](const std::string& line) { lines.push_back(line); });
        ~Traced() { rt::setTraceSink(std::move(previous)); }
    } traced;
    const size_t before = PlayerThread::pendingAll();
    const std::shared_ptr<PlayerThread> thread = PlayerThread::make();
    // The first blocks as a stop that waits for a video to open does.
    thread->post([&, gate] {
        gate.wait();
        note(1);
    });
    thread->post([] { throw std::runtime_error("no player"); });
    thread->post([&] { note(2); });
    thread->post(nullptr); // nothing to run, not queued
    EXPECT_EQ(thread->pending(), 3u);
    EXPECT_GE(PlayerThread::pendingAll(), before + 3);
    EXPECT_FALSE(thread->waitIdle(20));
    EXPECT_FALSE(PlayerThread::waitAll(20));
    for (double odd : {0.0, -1.0, std::nan("")})
        EXPECT_FALSE(thread->waitIdle(odd)) << odd;
    EXPECT_FALSE(thread->isCurrent());
    unblock.set_value();
    EXPECT_TRUE(thread->waitIdle(30000));
    EXPECT_EQ(thread->pending(), 0u);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    ASSERT_EQ(traced.lines.size(), 1u);
    EXPECT_NE(traced.lines[0].find("a video call failed: no player"), std::string::npos) << traced.lines[0];
    for (std::thread::id id : where)
        EXPECT_NE(id, std::this_thread::get_id());

    // Posted again after going idle: the same thread takes it, and knows itself.
    bool current = false;
    thread->post([&] {
        note(3);
        current = thread->isCurrent();
    });
    EXPECT_TRUE(thread->waitIdle(30000));
    ASSERT_EQ(where.size(), 3u);
    EXPECT_EQ(where[2], where[0]);
    EXPECT_TRUE(current);
    thread->close();
}

// A player goes on its own thread, inside its last call, and closes that thread there: what
// libVLC's callbacks queued for it meanwhile is dropped, never run on a player that is gone,
// and no longer counted as waiting.
TEST(PlayerThread, ACloseDropsWhatIsQueuedAlsoFromItsOwnCall) {
    std::atomic<int> ran{0};
    std::promise<void> unblock;
    std::shared_future<void> gate = unblock.get_future().share();
    const size_t before = PlayerThread::pendingAll();
    std::shared_ptr<PlayerThread> thread = PlayerThread::make();
    const std::weak_ptr<PlayerThread> weak = thread;
    thread->post([&, gate, thread] {
        gate.wait();
        ++ran;
        thread->close();
    });
    for (int i = 0; i < 5; ++i)
        thread->post([&] { ++ran; });
    thread.reset(); // the thread holds itself while it runs
    unblock.set_value();
    EXPECT_TRUE(PlayerThread::waitAll(30000));
    EXPECT_LE(PlayerThread::pendingAll(), before);
    // The thread's end lets it go; a post after the close runs nothing.
    for (int wait = 0; wait < 30000 && !weak.expired(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(ran.load(), 1);

    const std::shared_ptr<PlayerThread> closed = PlayerThread::make();
    closed->close();
    closed->post([&] { ++ran; });
    EXPECT_EQ(closed->pending(), 0u);
    EXPECT_TRUE(closed->waitIdle(0));
    EXPECT_EQ(ran.load(), 1);
}
