#include "platform/vlc/ReleaseThread.h"

#include <chrono>
#include <exception>
#include <string>
#include <utility>

#include "runtime/Error.h"

namespace vlc {

ReleaseThread::~ReleaseThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

ReleaseThread& ReleaseThread::shared() {
    static ReleaseThread thread;
    return thread;
}

void ReleaseThread::post(std::function<void()> release) {
    if (!release) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(release));
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

size_t ReleaseThread::pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size() + running_;
}

bool ReleaseThread::waitIdle(double timeoutMs) {
    // NaN, negative or huge timeouts: clamped to [0, one hour] before the duration is made.
    const double ms = timeoutMs >= 0 ? (timeoutMs < 3.6e6 ? timeoutMs : 3.6e6) : 0;
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, std::chrono::duration<double, std::milli>(ms),
                          [this] { return queue_.empty() && running_ == 0; });
}

void ReleaseThread::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // At exit the queue is still run out: what it holds must be released.
        if (queue_.empty()) return;
        std::function<void()> release = std::move(queue_.front());
        queue_.pop_front();
        ++running_;
        lock.unlock();
        try {
            release();
        } catch (const std::exception& e) {
            TRACE("a video release failed: ", std::string(e.what()).substr(0, 120));
        }
        // What the release held goes here too, off the game thread.
        release = nullptr;
        lock.lock();
        --running_;
        if (queue_.empty() && running_ == 0) idle_.notify_all();
    }
}

} // namespace vlc
