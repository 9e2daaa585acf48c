#pragma once
// The play line of an audio device: which device frame sounds at a given time, estimated
// from the device's callbacks.
//
// A sound card's callbacks come early or late by the whims of the scheduler, and its rate is
// never quite the nominal one, so no single callback says where the sound is. Each callback
// marks a point (its time, the frame the device plays then); the line is the one that best
// splits the spread of the recent points (a minimax fit of frames against time, slope and
// offset together), which holds steady against jitter and follows a device that runs fast
// or slow. A point far off the line counts as an outlier (a late callback) and is left out;
// several in a row, or one very far off (a pause, a stall, a new clock), start the line
// afresh from them.

#include <array>
#include <cstdint>

namespace app {

class DeviceClock {
public:
    // Frames per millisecond of the mixer's nominal rate (kMixRate / 1000).
    static constexpr double kNominalRate = 44.1;
    // Callbacks the fit keeps, and how far the fitted rate may stray from the nominal one.
    static constexpr int kWindow = 1024;
    static constexpr double kRateTolerance = 0.05;

    // A callback at timeMs that asks for `frames` frames after `handed` were handed: the
    // device is then playing the chunk handed before, so frame handed - frames sounds now.
    void callback(double timeMs, int64_t handed, int64_t frames);
    // A device that knows exactly when `frame` sounds (the headless device): the line goes
    // through it at the nominal rate.
    void exact(double timeMs, int64_t frame);
    // Forgets the line (a new clock, a new device).
    void reset();

    bool locked() const { return count_ > 0; }
    // The device frame sounding at timeMs on the current line (not clamped; 0 before any point).
    double frameAt(double timeMs) const;
    // The fitted rate in frames per millisecond.
    double rate() const { return rate_; }
    // Half the spread of the points around the line, in milliseconds.
    double spreadMs() const { return halfSpreadMs_; }
    // Times the line started afresh, and points left out as outliers.
    int64_t restarts() const { return restarts_; }
    int64_t outliers() const { return outliers_; }

private:
    struct Point {
        double timeMs;
        double frame;
    };
    std::array<Point, kWindow> points_{};
    int count_ = 0, head_ = 0; // ring: head_ is where the next point goes
    std::array<Point, 3> suspects_{};
    int suspectCount_ = 0;
    double refMs_ = 0, refFrame_ = 0, rate_ = kNominalRate; // frame = refFrame_ + rate_ * (t - refMs_)
    double knownRate_ = kNominalRate; // the rate of the last fit over a long enough span...
    double knownSpanMs_ = 0;          // ...and that span
    double halfSpreadMs_ = 0;
    int64_t restarts_ = 0, outliers_ = 0;

    void add(const Point& p);
    void restartWith(const Point* points, int n);
    void fit();
    const Point& at(int i) const; // i-th oldest kept point
};

} // namespace app
