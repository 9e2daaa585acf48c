// The caching screen's worker hand-over under ThreadSanitizer: results written on the worker
// and read on the polling thread, the progress count read meanwhile, a stop in the middle of
// the work and an empty work list. Jobs stand in for decoding: each fills a buffer of its own.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "source/CacheWork.h"

namespace {

struct Decoded {
    int index = 0;
    std::vector<int> pixels;
};
using Work = CacheWork<std::unique_ptr<Decoded>>;

std::vector<Work::Job> jobs(int count, std::chrono::microseconds each = {}) {
    std::vector<Work::Job> list;
    for (int i = 0; i < count; ++i)
        list.push_back([i, each] {
            auto result = std::make_unique<Decoded>();
            result->index = i;
            result->pixels.resize(4096);
            std::iota(result->pixels.begin(), result->pixels.end(), i);
            if (each.count() > 0) std::this_thread::sleep_for(each);
            return result;
        });
    return list;
}

} // namespace

TEST(CacheWork, EveryResultArrivesOnceInOrderWhileTheCountIsPolled) {
    Work work(jobs(200));
    std::vector<std::unique_ptr<Decoded>> got;
    int lastDone = 0;
    while (!(work.finished() && static_cast<int>(got.size()) == work.total())) {
        const int done = work.done();
        EXPECT_GE(done, lastDone);
        EXPECT_LE(done, work.total());
        lastDone = done;
        for (auto& result : work.take())
            got.push_back(std::move(result));
        EXPECT_LE(static_cast<int>(got.size()), work.done()) << "nothing handed over before it is counted";
        std::this_thread::yield();
    }
    ASSERT_EQ(got.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(got[i]->index, i);
        EXPECT_EQ(got[i]->pixels[100], i + 100); // written on the worker, read here
    }
    EXPECT_TRUE(work.take().empty());
}

TEST(CacheWork, StoppingWaitsForTheJobInHandOnly) {
    // The fourth job holds the worker until the test releases it, so the stop below lands while
    // a job is in hand, whatever the machine's speed.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false, released = false;
    } gate;
    std::atomic<int> started{0};
    std::atomic<bool> heldJobEnded{false};
    std::vector<Work::Job> list = jobs(1000);
    for (Work::Job& job : list)
        job = [&, inner = std::move(job)] {
            if (started.fetch_add(1) == 3) {
                std::unique_lock lock(gate.mutex);
                gate.entered = true;
                gate.changed.notify_all();
                gate.changed.wait(lock, [&] { return gate.released; });
                heldJobEnded.store(true);
            }
            return inner();
        };
    auto work = std::make_unique<Work>(std::move(list));
    {
        std::unique_lock lock(gate.mutex);
        ASSERT_TRUE(gate.changed.wait_for(lock, std::chrono::minutes(3), [&] { return gate.entered; }));
    }
    std::atomic<bool> stopReturned{false};
    std::thread stopper([&] {
        work->stop();
        stopReturned.store(true);
    });
    while (!work->stopping())
        std::this_thread::yield();
    EXPECT_FALSE(stopReturned.load()) << "stop() returned while the job in hand still ran";
    {
        std::lock_guard lock(gate.mutex);
        gate.released = true;
    }
    gate.changed.notify_all();
    stopper.join();
    EXPECT_TRUE(heldJobEnded.load());
    EXPECT_TRUE(work->finished());
    EXPECT_EQ(started.load(), 4) << "a job started after the stop";
    EXPECT_EQ(work->done(), 4);
    EXPECT_EQ(static_cast<int>(work->take().size()), 4);
    work.reset(); // a stopped work is destroyed without waiting again

    // Destroyed while running, results never taken.
    auto dropped = std::make_unique<Work>(jobs(1000, std::chrono::milliseconds(1)));
    while (dropped->done() < 2)
        std::this_thread::yield();
    dropped.reset();
}

TEST(CacheWork, AnEmptyListIsFinishedAtOnce) {
    Work work({});
    EXPECT_TRUE(work.finished());
    EXPECT_EQ(work.total(), 0);
    EXPECT_EQ(work.done(), 0);
    EXPECT_TRUE(work.take().empty());
}
