// The CPU ceiling every test of the game's programs runs with (see ScriptCpuCeiling.h).

#include "tests/source/ScriptCpuCeiling.h"

#include <gtest/gtest.h>

namespace {

constexpr double kTestCpuCeilingMs = 20'000;

struct RaisedCpuCeiling : testing::Environment {
    void SetUp() override { LuaSandbox::frameCpuCeilingMs = kTestCpuCeilingMs; }
};

[[maybe_unused]] testing::Environment* const raised = testing::AddGlobalTestEnvironment(new RaisedCpuCeiling);

} // namespace
