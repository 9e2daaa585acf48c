#pragma once
// Waits for work another thread does (a decode, a write, a request), running the caller's pump
// between looks: a test's verdict is then what the work did, never whether it beat a clock. The
// bound only ends the wait of a hung machine, so it is minutes; a short sleep gives the worker
// its turn on a loaded one.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace testsupport {

// Whether done() came true before the bound ran out.
template <class Done, class Step>
bool waitFor(Done done, Step step, std::chrono::steady_clock::duration bound = std::chrono::minutes(3)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        step();
        if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Whether call() returned before the bound ran out, run on a thread of its own: for a call that
// must not sit out a pause of an hour, told apart from one that does without timing it. A call
// still running at the bound is left to itself, since nothing can end it; the test has failed.
template <class Call>
bool returns(Call call, std::chrono::steady_clock::duration bound = std::chrono::minutes(3)) {
    struct Done {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    auto state = std::make_shared<Done>();
    std::thread caller([state, call]() mutable {
        call();
        std::lock_guard lock(state->mutex);
        state->done = true;
        state->changed.notify_all();
    });
    std::unique_lock lock(state->mutex);
    if (state->changed.wait_for(lock, bound, [&] { return state->done; })) {
        lock.unlock();
        caller.join();
        return true;
    }
    caller.detach();
    return false;
}

} // namespace testsupport
