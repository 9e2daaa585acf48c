#pragma once
// The clock HTTP requests count their deadlines on, moved by the test alone: it stands still
// until the test sets it, so a deadline passes when the test says so and never because the
// machine was slow, and a request that ends with the clock still did not wait for one. Minutes
// of real time after the test last set it, it jumps far ahead, so that a request waiting for a deadline it
// should never have reached ends (failing its test) instead of hanging the run. The count of its reads tells
// the test that a waiting request has looked at the time it was set to.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/app/HttpGet.h"

namespace testsupport {

class NetworkClock {
public:
    NetworkClock() {
        set(0);
        app::HttpGet::clockHook.store(&read);
    }
    ~NetworkClock() { app::HttpGet::clockHook.store(nullptr); }
    NetworkClock(const NetworkClock&) = delete;
    NetworkClock& operator=(const NetworkClock&) = delete;

    void set(double ms) {
        state().hangAt.store(std::chrono::steady_clock::now() + std::chrono::minutes(3));
        state().ms.store(ms);
    }
    double ms() const { return state().ms.load(); }
    uint64_t reads() const { return state().reads.load(); }

    // Sets the clock, then waits until it has been read `looks` more times (by a request in its
    // wait, which reads it at least once a slice), or until the hang bound: the request has seen
    // the new time.
    void setAndWaitForLooks(double ms, int looks = 2) {
        set(ms);
        const uint64_t from = reads();
        while (reads() < from + static_cast<uint64_t>(looks) &&
               std::chrono::steady_clock::now() < state().hangAt.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    // Static: a request the test gave up on may still read the clock after the test.
    struct State {
        std::atomic<double> ms{0};
        std::atomic<std::chrono::steady_clock::time_point> hangAt{};
        std::atomic<uint64_t> reads{0};
    };
    static State& state() {
        static State shared;
        return shared;
    }
    static double read() {
        state().reads.fetch_add(1);
        if (std::chrono::steady_clock::now() >= state().hangAt.load()) return 1e15;
        return state().ms.load();
    }
};

} // namespace testsupport
