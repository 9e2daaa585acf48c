#pragma once
// A shell command run to its end with its output collected, for tests that run part of
// themselves in a child process (a crash or a fatal error there ends only the child).

#include <cstdio>
#include <string>

namespace testsupport {

struct ChildRun {
    int status = -1; // as pclose gives it; -1 when the command could not start
    std::string output;
};

inline ChildRun runChild(const std::string& command) {
    ChildRun run;
    FILE* child = popen(command.c_str(), "r");
    if (!child) return run;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, child))
        run.output += buffer;
    run.status = pclose(child);
    return run;
}

} // namespace testsupport
