#pragma once
// Waits for work another thread does (a decode, a write, a request), running the caller's pump
// between looks: a test's verdict is then what the work did, never whether it beat a clock. The
// bound only ends the wait of a hung machine, so it is minutes; a short sleep gives the worker
// its turn on a loaded one.

#include <chrono>
#include <thread>

namespace testsupport {

// Whether done() came true before the bound ran out.
template <class Done, class Step>
bool waitFor(Done done, Step step, std::chrono::steady_clock::duration bound = std::chrono::minutes(3)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        step();
        if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace testsupport
