// The CPU ceiling every test of the game's programs runs with (see ScriptCpuCeiling.h).

#include "tests/source/ScriptCpuCeiling.h"

#include <gtest/gtest.h>

namespace {

struct RaisedCpuCeiling : testing::Environment {
    void SetUp() override {
        LuaSandbox::frameCpuCeilingMs = ScriptCpuCeiling::kUnreachableMs;
        LuaSandbox::evidenceCpuMs = ScriptCpuCeiling::kUnreachableMs;
        LuaSandbox::heldCpuMs = ScriptCpuCeiling::kUnreachableMs;
    }
};

[[maybe_unused]] testing::Environment* const raised = testing::AddGlobalTestEnvironment(new RaisedCpuCeiling);

} // namespace
