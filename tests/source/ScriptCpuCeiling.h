#pragma once
// Script calls in tests are bounded by their instruction budget and its charges, which are the
// same on every machine; the CPU time a frame's script calls share is not (a test machine whose
// page faults are slow fills a script's 256 MiB in seconds). So the tests run with a high CPU
// ceiling (ScriptCpuCeiling.cpp), and a test of the backstop itself holds the game's while it
// runs.

#include "source/LuaSandbox.h"

struct GameCpuCeiling {
    double previous = LuaSandbox::frameCpuCeilingMs;
    GameCpuCeiling() { LuaSandbox::frameCpuCeilingMs = LuaSandbox::MAX_FRAME_CPU_MS; }
    ~GameCpuCeiling() { LuaSandbox::frameCpuCeilingMs = previous; }
    GameCpuCeiling(const GameCpuCeiling&) = delete;
    GameCpuCeiling& operator=(const GameCpuCeiling&) = delete;
};
