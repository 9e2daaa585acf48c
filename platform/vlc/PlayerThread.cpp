#include "platform/vlc/PlayerThread.h"

#include <chrono>
#include <exception>
#include <string>
#include <thread>
#include <utility>

#include "runtime/Error.h"

namespace vlc {

namespace {

// Every thread's queued and running calls, for waitAll. Never destroyed: a thread left inside
// libVLC when the process ends still reaches them.
struct AllCalls {
    std::mutex mutex;
    std::condition_variable idle;
    size_t pending = 0;
};

AllCalls& allCalls() {
    static AllCalls* const all = new AllCalls();
    return *all;
}

void countAll(bool added) {
    AllCalls& all = allCalls();
    std::lock_guard<std::mutex> lock(all.mutex);
    if (added)
        ++all.pending;
    else if (--all.pending == 0)
        all.idle.notify_all();
}

// NaN, negative or huge timeouts: clamped to [0, one hour] before the duration is made.
std::chrono::duration<double, std::milli> clampedWait(double timeoutMs) {
    return std::chrono::duration<double, std::milli>(timeoutMs >= 0 ? (timeoutMs < 3.6e6 ? timeoutMs : 3.6e6)
                                                                    : 0);
}

} // namespace

std::shared_ptr<PlayerThread> PlayerThread::make() {
    return std::shared_ptr<PlayerThread>(new PlayerThread());
}

void PlayerThread::post(std::function<void()> call) {
    if (!call) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return;
        queue_.push_back(std::move(call));
        countAll(true);
        if (!started_) {
            started_ = true;
            std::thread thread([self = shared_from_this()] { self->run(); });
            id_ = thread.get_id();
            thread.detach();
        }
    }
    wake_.notify_one();
}

void PlayerThread::close() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        dropped.swap(queue_);
        for (size_t i = 0; i < dropped.size(); ++i)
            countAll(false);
        if (running_ == 0) idle_.notify_all();
    }
    wake_.notify_all();
    // What they held goes outside the lock: it may be a player, whose end closes its thread.
    dropped.clear();
}

size_t PlayerThread::pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size() + running_;
}

bool PlayerThread::waitIdle(double timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, clampedWait(timeoutMs), [this] { return queue_.empty() && running_ == 0; });
}

bool PlayerThread::isCurrent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_ && id_ == std::this_thread::get_id();
}

size_t PlayerThread::pendingAll() {
    AllCalls& all = allCalls();
    std::lock_guard<std::mutex> lock(all.mutex);
    return all.pending;
}

bool PlayerThread::waitAll(double timeoutMs) {
    AllCalls& all = allCalls();
    std::unique_lock<std::mutex> lock(all.mutex);
    return all.idle.wait_for(lock, clampedWait(timeoutMs), [&] { return all.pending == 0; });
}

void PlayerThread::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return closed_ || !queue_.empty(); });
        if (queue_.empty()) return; // closed
        std::function<void()> call = std::move(queue_.front());
        queue_.pop_front();
        ++running_;
        lock.unlock();
        try {
            call();
        } catch (const std::exception& e) {
            TRACE("a video call failed: ", std::string(e.what()).substr(0, 120));
        }
        // What the call held goes here too, off the game thread.
        call = nullptr;
        lock.lock();
        --running_;
        if (queue_.empty() && running_ == 0) idle_.notify_all();
        countAll(false);
    }
}

} // namespace vlc
