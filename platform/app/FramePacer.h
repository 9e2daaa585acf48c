#pragma once
// When the next frame is due, at a given frame rate. Frame times are computed from the
// start of the current rate as start + n * 1000 / rate, so they never drift however
// many frames run; a frame that comes late by a whole period or more restarts the schedule
// from when it began instead of running the missed frames in a burst (so the next one runs at
// once after a frame that took a period or more to run).

namespace app {

class FramePacer {
public:
    void start(double nowMs, double rate);
    // The scheduled time of the next frame.
    double next() const { return next_; }
    bool due(double nowMs) const { return nowMs >= next_; }
    // Milliseconds until the next frame; 0 when it is due.
    double waitMs(double nowMs) const { return due(nowMs) ? 0 : next_ - nowMs; }
    // The frame scheduled at next() has run, begun at startedMs and done at nowMs; rate is the
    // rate from now on.
    void frameDone(double nowMs, double rate, double startedMs);
    void frameDone(double nowMs, double rate) { frameDone(nowMs, rate, nowMs); }
    // The rate changed between frames: the next frame is due one new period after the
    // last one, so a raised rate takes effect at once instead of after the old period.
    void setRate(double rate);

private:
    double segmentStart_ = 0;
    long long frames_ = 0; // frames done since segmentStart_
    double rate_ = 60;
    double next_ = 0;
};

} // namespace app
