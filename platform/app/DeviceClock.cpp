#include "platform/app/DeviceClock.h"

#include <algorithm>
#include <cmath>

namespace app {

namespace {
// Points the fit needs before it judges a new one against the line.
constexpr int kTrustedPoints = 16;
// A point this far outside the spread of the others is an outlier (at least kOutlierMs).
constexpr double kOutlierMs = 3;
// Callbacks a chunk's length apart that a point may stray before it is a stall, not jitter.
constexpr double kStallChunks = 4;
// Points spanning less than this cannot tell a rate apart from jitter: the fit keeps the
// rate it had (the nominal one at first). A stall or a pause does not change a device's
// rate, so after one the fit keeps the rate it found before until the new points span as
// long as those did (up to kTrustedRateSpanMs).
constexpr double kRateSpanMs = 1000;
constexpr double kTrustedRateSpanMs = 10000;
} // namespace

void DeviceClock::reset() {
    count_ = head_ = suspectCount_ = 0;
    refMs_ = refFrame_ = 0;
    rate_ = knownRate_ = kNominalRate;
    knownSpanMs_ = 0;
    halfSpreadMs_ = 0;
}

const DeviceClock::Point& DeviceClock::at(int i) const {
    return points_[static_cast<size_t>((head_ - count_ + i + kWindow) % kWindow)];
}

double DeviceClock::frameAt(double timeMs) const {
    return refFrame_ + rate_ * (timeMs - refMs_);
}

void DeviceClock::exact(double timeMs, int64_t frame) {
    // Exact points need no fit: the line is the newest one at the nominal rate.
    count_ = 1;
    head_ = 0;
    suspectCount_ = 0;
    refMs_ = timeMs;
    refFrame_ = static_cast<double>(frame);
    rate_ = knownRate_ = kNominalRate;
    knownSpanMs_ = 0;
    halfSpreadMs_ = 0;
}

void DeviceClock::callback(double timeMs, int64_t handed, int64_t frames) {
    const Point p{timeMs, static_cast<double>(handed - frames)};
    if (!std::isfinite(timeMs)) return; // a broken clock says nothing about the device
    if (count_ == 0) {
        restartWith(&p, 1);
        return;
    }
    const double offMs = (p.frame - frameAt(timeMs)) / rate_;
    const double chunkMs = static_cast<double>(frames) / kNominalRate;
    // A clock that went back: the old line means nothing now. Far off a line of few points:
    // a pause or a stall, start again.
    const bool far = !(std::fabs(offMs) <= kStallChunks * chunkMs);
    if (timeMs < at(count_ - 1).timeMs || (far && count_ < kTrustedPoints)) {
        restartWith(&p, 1);
        return;
    }
    if (count_ >= kTrustedPoints &&
        (far || std::fabs(offMs) > halfSpreadMs_ + std::max(halfSpreadMs_ / 2, kOutlierMs))) {
        // One late callback, however late, is left out; several in a row mean the device
        // moved (a pause, a stall, a new rate).
        suspects_[static_cast<size_t>(suspectCount_++)] = p;
        ++outliers_;
        if (suspectCount_ == static_cast<int>(suspects_.size())) restartWith(suspects_.data(), suspectCount_);
        return;
    }
    suspectCount_ = 0;
    add(p);
    fit();
}

void DeviceClock::restartWith(const Point* points, int n) {
    ++restarts_;
    count_ = head_ = suspectCount_ = 0;
    for (int i = 0; i < n; ++i)
        add(points[i]);
    fit();
}

void DeviceClock::add(const Point& p) {
    points_[static_cast<size_t>(head_)] = p;
    head_ = (head_ + 1) % kWindow;
    count_ = std::min(count_ + 1, kWindow);
}

void DeviceClock::fit() {
    const Point& newest = at(count_ - 1);
    // The spread of the points around a line of slope b through the newest time; its width
    // is convex in b, so a golden-section search finds the slope that makes it smallest.
    struct Spread {
        double lo, hi;
    };
    auto spread = [&](double b) {
        Spread s{HUGE_VAL, -HUGE_VAL};
        for (int i = 0; i < count_; ++i) {
            const Point& q = at(i);
            const double r = q.frame - b * (q.timeMs - newest.timeMs);
            s.lo = std::min(s.lo, r);
            s.hi = std::max(s.hi, r);
        }
        return s;
    };
    const double spanMs = newest.timeMs - at(0).timeMs;
    const bool rateKnown = count_ >= kTrustedPoints &&
                           spanMs >= std::max(kRateSpanMs, std::min(knownSpanMs_, kTrustedRateSpanMs));
    auto width = [&](double b) {
        const Spread s = spread(b);
        return s.hi - s.lo;
    };
    // Golden-section search for the slope of the narrowest spread within [lo, hi].
    auto narrowest = [&](double lo, double hi) {
        constexpr double kGolden = 0.6180339887498949;
        double m1 = hi - kGolden * (hi - lo), m2 = lo + kGolden * (hi - lo);
        double w1 = width(m1), w2 = width(m2);
        while (hi - lo > kNominalRate * 1e-9) {
            if (w1 <= w2) {
                hi = m2;
                m2 = m1;
                w2 = w1;
                m1 = hi - kGolden * (hi - lo);
                w1 = width(m1);
            } else {
                lo = m1;
                m1 = m2;
                w1 = w2;
                m2 = lo + kGolden * (hi - lo);
                w2 = width(m2);
            }
        }
        return (lo + hi) / 2;
    };
    if (!rateKnown) {
        rate_ = knownRate_;
    } else {
        // The rate moves little from one callback to the next: search near the last one, and
        // the whole tolerance only when the best slope lies at the edge of that.
        const double near = kNominalRate * 1e-3;
        const double from = std::max(rate_ - near, kNominalRate * (1 - kRateTolerance));
        const double to = std::min(rate_ + near, kNominalRate * (1 + kRateTolerance));
        rate_ = narrowest(from, to);
        if (rate_ - from < near * 0.01 || to - rate_ < near * 0.01)
            rate_ = narrowest(kNominalRate * (1 - kRateTolerance), kNominalRate * (1 + kRateTolerance));
    }
    if (rateKnown) {
        knownRate_ = rate_;
        knownSpanMs_ = spanMs;
    }
    const Spread s = spread(rate_);
    refMs_ = newest.timeMs;
    refFrame_ = (s.lo + s.hi) / 2;
    halfSpreadMs_ = (s.hi - s.lo) / 2 / rate_;
}

} // namespace app
