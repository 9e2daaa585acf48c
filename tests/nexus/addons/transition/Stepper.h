#pragma once
// Drives a harnessed game one engine step at a time, on a clock advanced a millisecond per
// frame, and counts the steps.

#include "nexus/system/frontEnds/SignalFrontEnd.h"
#include "tests/nexus/GameHarness.h"

class Stepper {
public:
    explicit Stepper(GameHarness& harness) : h(harness) { NxG::signals->postUpdate->add(counter); }
    ~Stepper() { NxG::signals->postUpdate->remove(counter); }

    void step() {
        const int before = steps;
        while (steps == before)
            h.frameAt(++ms);
    }

    int steps = 0;

private:
    GameHarness& h;
    double ms = 0;
    NxListener<> counter{[this] { ++steps; }};
};
