#pragma once
// The game thread's waits for work of its own workers that it cannot go on without (a picture
// still decoding, a sound's load finished at once). The work ends by itself, but a starved
// machine may take many seconds over it: the wait goes in slices, and between them the
// application notes a close request that has come meanwhile (app::Application::noteCloseRequests),
// so that the close's watch counts from the request rather than from the end of the frame.
// On any other thread the slices only wait.

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

namespace display {

class WorkerWait {
public:
    // Well under a frame at the game's rate: a close is noted soon after it comes.
    static constexpr std::chrono::milliseconds kSlice{5};

    // Until the future holds its result.
    template <class T> static void until(const std::future<T>& future) {
        while (future.wait_for(kSlice) == std::future_status::timeout)
            betweenSlices();
    }
    // Until ready() holds under the lock, which `changed` is told of.
    template <class Ready>
    static void until(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, Ready ready) {
        while (!changed.wait_for(lock, kSlice, ready)) {
            lock.unlock();
            betweenSlices();
            lock.lock();
        }
    }

    WorkerWait() = delete;

private:
    static void betweenSlices();
};

} // namespace display
