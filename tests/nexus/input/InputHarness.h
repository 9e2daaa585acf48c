#pragma once
// A game on a headless application whose state reports every engine step: scripted input
// events go in at exact times of the injected clock, and a probe reads the input managers
// in each step, where the state and its objects read them.

#include <functional>
#include <vector>

#include "../GameHarness.h"
#include "nexus/NxG.h"
#include "nexus/NxState.h"

class ProbeState : public NxState {
    RT_CLASS(ProbeState)
    static inline std::function<void()> onStep;
    void update(Float elapsed) override {
        NxState::update(elapsed);
        if (onStep) onStep();
    }
};

struct InputHarness : GameHarness {
    InputHarness() { start(&ProbeState::staticClass()); }
    ~InputHarness() { ProbeState::onStep = nullptr; }

    // The time of the next frame event: events scripted for it arrive before its step.
    double next() { return headless.nextFrameTime(); }

    // Runs frame events until n more engine steps have run; each step's probe value.
    template <class F> auto steps(int n, F probe) -> std::vector<decltype(probe())> {
        std::vector<decltype(probe())> seen;
        ProbeState::onStep = [&] { seen.push_back(probe()); };
        for (int frames = 0; static_cast<int>(seen.size()) < n && frames < 10 * n + 10; ++frames)
            headless.runFrames(1);
        ProbeState::onStep = nullptr;
        return seen;
    }
    void steps(int n) {
        steps(n, [] { return 0; });
    }
};
