#include "platform/app/FramePacer.h"

namespace app {

void FramePacer::start(double nowMs, double rate) {
    rate_ = rate;
    segmentStart_ = nowMs;
    frames_ = 0;
    next_ = nowMs + 1000.0 / rate;
}

void FramePacer::frameDone(double nowMs, double rate) {
    if (rate != rate_) {
        segmentStart_ = next_;
        frames_ = 0;
        rate_ = rate;
    } else {
        ++frames_;
    }
    next_ = segmentStart_ + static_cast<double>(frames_ + 1) * 1000.0 / rate_;
    double period = 1000.0 / rate_;
    if (nowMs - next_ >= period) start(nowMs, rate_);
}

} // namespace app
