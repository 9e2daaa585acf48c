#pragma once
// Monotonic millisecond clocks: the performance counter for real runs, a settable
// one for headless runs, so that every time the game reads can be injected.

#include <cmath>
#include <cstdint>

namespace app {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since the clock started, with the fraction; never runs backwards.
    virtual double nowMs() const = 0;
    // Whole milliseconds, as the display framework's timer counts them.
    int64_t millis() const { return static_cast<int64_t>(std::floor(nowMs())); }
};

// The SDL performance counter, starting at 0 when constructed.
class PerformanceClock : public Clock {
public:
    PerformanceClock();
    double nowMs() const override;

private:
    uint64_t start_ = 0;
    double ticksPerMs_ = 1;
};

// A clock that moves only when told to. Setting an earlier time is ignored, so the
// clock stays monotonic whatever a test script does.
class ManualClock : public Clock {
public:
    explicit ManualClock(double startMs = 0) : now_(startMs) {}
    double nowMs() const override { return now_; }
    void set(double ms) {
        if (ms > now_) now_ = ms;
    }
    void advance(double ms) { set(now_ + ms); }

private:
    double now_;
};

} // namespace app
