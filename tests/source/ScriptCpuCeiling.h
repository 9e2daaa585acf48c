#pragma once
// Script calls in tests are bounded by their instruction budget and its charges, which are the
// same on every machine; the CPU time a frame's script calls share is not. So the tests run
// with a high CPU ceiling (ScriptCpuCeiling.cpp). A test that scripts within their limits run
// on a slow machine holds the game's while it runs (GameCpuCeiling); a test of the backstop
// itself holds a low one (BackstopCeiling), so that what only the backstop stops is stopped in
// a moment.

#include "source/LuaSandbox.h"

class ScriptCpuCeiling {
public:
    explicit ScriptCpuCeiling(double ms) { LuaSandbox::frameCpuCeilingMs = ms; }
    ~ScriptCpuCeiling() { LuaSandbox::frameCpuCeilingMs = previous_; }
    ScriptCpuCeiling(const ScriptCpuCeiling&) = delete;
    ScriptCpuCeiling& operator=(const ScriptCpuCeiling&) = delete;

private:
    double previous_ = LuaSandbox::frameCpuCeilingMs;
};

struct GameCpuCeiling : ScriptCpuCeiling {
    GameCpuCeiling() : ScriptCpuCeiling(LuaSandbox::MAX_FRAME_CPU_MS) {}
};

struct BackstopCeiling : ScriptCpuCeiling {
    static constexpr double kMs = 300;
    BackstopCeiling() : ScriptCpuCeiling(kMs) {}
};
