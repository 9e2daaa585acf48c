// The leak check of a program that opens a GL window: the system libraries a window loads stay
// loaded until the check at exit (tests/support/TestMain.cpp), where a suppression can name
// them whatever point release of the driver is installed, and a leak of our own beside them is
// still reported.

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "platform/app/Application.h"
#include "platform/app/Window.h"
#include "tests/support/ChildProcess.h"

namespace {

std::set<std::string> loadedModules() {
    std::set<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name && info->dlpi_name[0])
                static_cast<std::set<std::string>*>(out)->insert(info->dlpi_name);
            return 0;
        },
        &names);
    return names;
}

// A window that has drawn and finished, so that the driver has made its own blocks.
std::unique_ptr<app::Application> openWindowThatDrew() {
    auto application = std::make_unique<app::Application>();
    app::WindowAttributes attributes;
    attributes.hidden = true;
    app::Window& window = application->createWindow(attributes);
    window.makeCurrent();
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    return application;
}

constexpr size_t kLeakBytes = 4321;

// Made on a thread of its own, so that no stale copy of the address on the main thread's
// stack keeps the block reachable.
__attribute__((noinline)) void leakedOnPurpose() {
    std::thread([] {
        volatile char* block = new char[kLeakBytes];
        block[0] = 1;
    }).join();
}

} // namespace

TEST(LeakCheck, EveryModuleAWindowLoadedStaysLoadedAfterItCloses) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    auto application = openWindowThatDrew();
    const std::set<std::string> whileOpen = loadedModules();
    application.reset();
    const std::set<std::string> afterwards = loadedModules();
    for (const std::string& module : whileOpen)
        EXPECT_TRUE(afterwards.count(module)) << module << " was unloaded when the window closed";
}

TEST(LeakCheck, OurOwnLeakInAProgramThatOpenedAWindowIsReported) {
    if (std::getenv("TUVOLO_LEAK_CHILD")) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        auto application = openWindowThatDrew();
        leakedOnPurpose();
        application.reset();
        return; // the check at exit fails the child
    }
    const std::string command =
        "TUVOLO_LEAK_CHILD=1 ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=0 /proc/" +
        std::to_string(getpid()) +
        "/exe --gtest_filter=LeakCheck.OurOwnLeakInAProgramThatOpenedAWindowIsReported 2>&1";
    const testsupport::ChildRun run = testsupport::runChild(command);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_NE(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("[       OK ] LeakCheck."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Direct leak of " + std::to_string(kLeakBytes) + " byte(s) in 1 object(s)"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("leakedOnPurpose"), std::string::npos) << run.output;
    // Ours is the only leak reported: the driver's blocks are either reachable or named and
    // suppressed, none reported from a module that has gone.
    EXPECT_NE(run.output.find("SUMMARY: AddressSanitizer: " + std::to_string(kLeakBytes) +
                              " byte(s) leaked in 1 allocation(s)."),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("<unknown module>"), std::string::npos) << run.output;
}
