#pragma once
// When something was first asked (a close, a terminate signal), on the steady clock, for a
// thread that ends what runs late. Noting it is async-signal-safe: a signal handler may.

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace app {

class FirstRequestTime {
public:
    // Notes now, unless a time is noted already; true when this note was the first.
    bool note() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now); // the steady clock's, and async-signal-safe
        std::int64_t none = 0;
        return ns_.compare_exchange_strong(
            none, std::max<std::int64_t>(1, std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec));
    }
    std::optional<std::chrono::steady_clock::time_point> at() const {
        const std::int64_t ns = ns_.load();
        if (ns == 0) return std::nullopt;
        return std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(ns)));
    }
    void forget() { ns_ = 0; }

private:
    std::atomic<std::int64_t> ns_{0}; // 0: none
};

} // namespace app
