#pragma once
// One thread that runs releases that may block, in the order they were handed over, so that
// the game thread never waits for them: libVLC's stop waits for a player still opening its
// file and then joins the player's threads.
//
// The process keeps one (shared()); its destruction at exit runs what is still queued, then
// joins the thread. A release that throws is traced and the next runs.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vlc {

class ReleaseThread {
public:
    ReleaseThread() = default;
    ~ReleaseThread();
    ReleaseThread(const ReleaseThread&) = delete;
    ReleaseThread& operator=(const ReleaseThread&) = delete;

    static ReleaseThread& shared();

    // Queues the release; the thread starts with the first one.
    void post(std::function<void()> release);
    // Releases queued or running.
    size_t pending() const;
    // Waits until nothing is queued or running, for at most timeoutMs; whether that came.
    bool waitIdle(double timeoutMs);

private:
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> queue_;
    size_t running_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace vlc
