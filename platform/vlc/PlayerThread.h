#pragma once
// One video's own thread: it makes that video's calls into libVLC, in the order they were
// handed over, so that the game thread never waits for one. Any of them may block: the
// instance's creation loads plugins, play and the volume take the locks libVLC's own threads
// hold while they bring the input and the audio output up, a stop waits for a player still
// opening its file and then joins the player's threads, a release waits for them too.
//
// The thread starts with the first call and ends at close(), which drops what is still queued
// (calls for a player that is gone); it is never joined (a call that never ends would hold whoever joined
// it), so it holds what it runs itself. A call that throws is traced and the next runs. waitAll tells whether
// every call handed to any video's thread has run: the process must not tear down the
// libraries while one is still inside libVLC.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vlc {

class PlayerThread : public std::enable_shared_from_this<PlayerThread> {
public:
    static std::shared_ptr<PlayerThread> make();
    PlayerThread(const PlayerThread&) = delete;
    PlayerThread& operator=(const PlayerThread&) = delete;

    // Queues the call; the thread starts with the first one. Nothing runs after close().
    void post(std::function<void()> call);
    // Drops what is queued; the thread ends after the call it runs, if any. Called from that
    // call itself too (a player that goes on its own thread).
    void close();
    // Calls queued or running.
    size_t pending() const;
    // Waits until nothing is queued or running, for at most timeoutMs; whether that came.
    bool waitIdle(double timeoutMs);
    // Whether the caller is this thread.
    bool isCurrent() const;

    // Calls queued or running on every video's thread.
    static size_t pendingAll();
    // Waits until every video's thread has run what it was handed, for at most timeoutMs.
    static bool waitAll(double timeoutMs);

private:
    PlayerThread() = default;
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> queue_;
    size_t running_ = 0;
    bool started_ = false, closed_ = false;
    std::thread::id id_;
};

} // namespace vlc
