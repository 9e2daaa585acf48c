// The checkout's paths, given by the build (TUVOLO_*_PATH); constant-initialised, so a test
// file's own statics may read them.

#include "tests/support/TestPaths.h"

namespace testsupport {
const char* const kSourceDir = TUVOLO_SOURCE_PATH;
const char* const kBuildDir = TUVOLO_BUILD_PATH;
const char* const kFixturesDir = TUVOLO_SOURCE_PATH "/tests/fixtures";
} // namespace testsupport
