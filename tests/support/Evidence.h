#pragma once
// Where a failing test leaves what it saw (a render that differs from its golden): a folder of
// this run's own under the build tree's Testing/, made at the first need, so that two runs at
// once never write over each other's evidence and a green run leaves none.

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

inline std::filesystem::path evidencePath(const std::string& name) {
    static const std::filesystem::path folder = [] {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::path(TUVOLO_BUILD_DIR) / "Testing" / "evidence";
        std::filesystem::create_directories(base, ec);
        std::string pattern = (base / (std::string(program_invocation_short_name) + "-XXXXXX")).string();
        if (mkdtemp(pattern.data())) return std::filesystem::path(pattern);
        // A build tree that cannot be written to: the temporary folder, still one per run.
        pattern = (std::filesystem::temp_directory_path(ec) / "tuvolo-evidence-XXXXXX").string();
        return std::filesystem::path(mkdtemp(pattern.data()) ? pattern : ".");
    }();
    return folder / name;
}

} // namespace testsupport
