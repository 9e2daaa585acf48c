#include "platform/app/FramePacer.h"

#include <algorithm>

namespace app {

void FramePacer::start(double nowMs, double rate) {
    rate_ = rate;
    segmentStart_ = nowMs;
    frames_ = 0;
    next_ = nowMs + 1000.0 / rate;
}

void FramePacer::frameDone(double nowMs, double rate, double startedMs) {
    if (rate != rate_) {
        segmentStart_ = next_;
        frames_ = 0;
        rate_ = rate;
    } else {
        ++frames_;
    }
    next_ = segmentStart_ + static_cast<double>(frames_ + 1) * 1000.0 / rate_;
    // Late by a whole period or more: the frames missed are dropped, not run in a burst, and
    // the schedule starts again from the frame just run, one period after it began; a frame
    // that itself took that long is followed at once (waiting a period more would leave a
    // screen slower to draw than the period idle after each frame).
    if (nowMs >= next_) {
        const double began = std::min(startedMs, nowMs);
        segmentStart_ = std::max(began, nowMs - 1000.0 / rate_);
        frames_ = 0;
        next_ = segmentStart_ + 1000.0 / rate_;
    }
}

void FramePacer::setRate(double rate) {
    if (rate == rate_) return;
    double last = next_ - 1000.0 / rate_;
    segmentStart_ = last;
    frames_ = 0;
    rate_ = rate;
    next_ = last + 1000.0 / rate;
}

} // namespace app
