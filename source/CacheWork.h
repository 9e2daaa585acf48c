#pragma once
// Jobs run in order on one worker thread; each result waits in a queue until the game thread
// takes it. The worker touches nothing but its jobs and this queue, so the game's objects are
// only ever made and changed on the game thread. done() counts the jobs finished, for a
// progress display; stopping (or destroying) waits for the job in progress, never for the rest.

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

template <class Result> class CacheWork {
public:
    using Job = std::function<Result()>;

    // Starts the worker when there is work; a job that throws ends the worker with nothing
    // more done, so jobs report their own failures in their result.
    explicit CacheWork(std::vector<Job> jobs) : total_(static_cast<int>(jobs.size())) {
        if (jobs.empty()) {
            finished_.store(true);
            return;
        }
        worker_ = std::thread([this, jobs = std::move(jobs)]() mutable {
            for (Job& job : jobs) {
                if (stop_.load(std::memory_order_relaxed)) break;
                Result result = job();
                job = nullptr; // what the job holds goes here, on the worker
                {
                    // Counted before it can be taken, so the game thread never holds more
                    // results than done() reports.
                    std::lock_guard lock(mutex_);
                    done_.fetch_add(1, std::memory_order_release);
                    ready_.push_back(std::move(result));
                }
            }
            finished_.store(true, std::memory_order_release);
        });
    }
    ~CacheWork() { stop(); }
    CacheWork(const CacheWork&) = delete;
    CacheWork& operator=(const CacheWork&) = delete;

    // Game thread: the results finished since the last call, in job order.
    std::vector<Result> take() {
        std::deque<Result> taken;
        {
            std::lock_guard lock(mutex_);
            taken.swap(ready_);
        }
        return {std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end())};
    }

    int done() const { return done_.load(std::memory_order_acquire); }
    int total() const { return total_; }
    // Every job has run (or the work was stopped); take() may still hold results.
    bool finished() const { return finished_.load(std::memory_order_acquire); }

    // stop() was called: no job starts from now on (a long job may look, to end early).
    bool stopping() const { return stop_.load(std::memory_order_relaxed); }

    // No job starts after this; returns once the worker has ended.
    void stop() {
        stop_.store(true, std::memory_order_relaxed);
        if (worker_.joinable()) worker_.join();
    }

private:
    const int total_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::atomic<int> done_{0};
    std::mutex mutex_;
    std::deque<Result> ready_;
    std::thread worker_;
};
