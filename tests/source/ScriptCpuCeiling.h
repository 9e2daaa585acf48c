#pragma once
// Script calls in tests are bounded by their instruction budget and its charges, which are the
// same on every machine; the CPU time a call or a frame takes is not. So the tests run with a
// CPU ceiling, an evidence look and a bound on the time held that no call reaches, however
// loaded the machine (ScriptCpuCeiling.cpp). A test that scripts within their limits run on a
// slow machine, or that work no count sees is stopped by evidence, holds the game's own evidence
// while it runs, and the game's bounds on a frame's time as far as this build is slower than a
// release one (GameCpuCeiling); a test of the ceiling alone holds a low one (BackstopCeiling), so
// that what only the ceiling stops is stopped in a moment. A test of the bounds on a frame's time
// holds the game's own on a clock it moves itself (StandInCpuClock).

#include <algorithm>
#include <csignal>

#include "platform/app/CpuAlarm.h"
#include "source/LuaSandbox.h"

class ScriptCpuCeiling {
public:
    ScriptCpuCeiling(double ceilingMs, double evidenceMs, double heldMs = kUnreachableMs) {
        LuaSandbox::frameCpuCeilingMs = ceilingMs;
        LuaSandbox::evidenceCpuMs = evidenceMs;
        LuaSandbox::heldCpuMs = heldMs;
    }
    ~ScriptCpuCeiling() {
        LuaSandbox::frameCpuCeilingMs = previousCeiling_;
        LuaSandbox::evidenceCpuMs = previousEvidence_;
        LuaSandbox::heldCpuMs = previousHeld_;
    }
    ScriptCpuCeiling(const ScriptCpuCeiling&) = delete;
    ScriptCpuCeiling& operator=(const ScriptCpuCeiling&) = delete;

    // What the tests run with: hours.
    static constexpr double kUnreachableMs = 1e7;

private:
    double previousCeiling_ = LuaSandbox::frameCpuCeilingMs;
    double previousEvidence_ = LuaSandbox::evidenceCpuMs;
    double previousHeld_ = LuaSandbox::heldCpuMs;
};

// How many times a release build's time this build may take at most for the same script: its
// sanitizers, or its lighter optimisation.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr double kBuildSlowdown = 8;
#elif defined(NDEBUG)
inline constexpr double kBuildSlowdown = 1;
#else
inline constexpr double kBuildSlowdown = 3;
#endif

struct GameCpuCeiling : ScriptCpuCeiling {
    GameCpuCeiling()
        : ScriptCpuCeiling(LuaSandbox::MAX_FRAME_CPU_MS * kBuildSlowdown, LuaSandbox::EVIDENCE_CPU_MS,
                           LuaSandbox::MAX_HELD_CPU_MS * kBuildSlowdown) {}
};

// The game's own bounds on a frame's time, on a processor-time clock that moves only as the test
// moves it (burn).
class StandInCpuClock : ScriptCpuCeiling {
public:
    StandInCpuClock()
        : ScriptCpuCeiling(LuaSandbox::MAX_FRAME_CPU_MS, LuaSandbox::EVIDENCE_CPU_MS,
                           LuaSandbox::MAX_HELD_CPU_MS) {
        nowMs() = 0;
        LuaSandbox::cpuClock = [] { return nowMs(); };
    }
    ~StandInCpuClock() { LuaSandbox::cpuClock = nullptr; }
    static void burn(double ms) { nowMs() += ms; }
    static double& nowMs() {
        static double now = 0;
        return now;
    }
};

struct BackstopCeiling : ScriptCpuCeiling {
    static constexpr double kMs = 300;
    BackstopCeiling() : ScriptCpuCeiling(kMs, kUnreachableMs) {}
};

// How late the thread's CPU alarm rings on this machine now, in ms: the worst of a few tries.
// What a test of the evidence's timing allows beyond the look's own time.
inline double cpuAlarmLatenessMs() {
    static volatile std::sig_atomic_t rang = 0;
    double worst = 0;
    for (int i = 0; i < 3; ++i) {
        rang = 0;
        const double start = app::CpuAlarm::threadCpuMs();
        if (!app::CpuAlarm::arm(20, [] { rang = 1; })) return 0;
        while (!rang) {
        }
        worst = std::max(worst, app::CpuAlarm::threadCpuMs() - start - 20);
    }
    return worst;
}
