// Where a test program finds the checkout, its fixtures and the build tree. Every test file
// sees this header first (a forced include); the paths themselves are compiled into
// TestPaths.cpp alone, so the other test files compile to the same thing in every checkout and
// a clone elsewhere on the machine reuses their cached compiles.
#pragma once

namespace testsupport {
extern const char* const kSourceDir;
extern const char* const kBuildDir;
extern const char* const kFixturesDir;
} // namespace testsupport

#define TUVOLO_SOURCE_DIR (::testsupport::kSourceDir)
#define TUVOLO_BUILD_DIR (::testsupport::kBuildDir)
#define TUVOLO_FIXTURES (::testsupport::kFixturesDir)
