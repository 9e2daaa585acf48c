// Frames of the title screen while its version check waits on a server that accepts the
// connection and never answers, against the same screen's frames before the check was asked:
// the check runs on a worker, so a pending request must cost the frame nothing and each frame
// stay within the 8.33 ms of a 120 Hz update. Headless on the offscreen GL driver; each frame
// ends with glFinish. A bare clear and swap of the same window is taken after each pending
// frame, so that what the backend costs any frame (llvmpipe's full-window passes) stands beside
// what the title itself adds. Each frame's CPU time on the calling thread is kept beside its
// wall time: with LP_NUM_THREADS=0 llvmpipe rasterises on that thread, so on a loaded machine
// it is the figure that still says what a frame costs. Works in the release tree's folder.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "bench/support/GameBench.h"
#include "platform/app/Application.h"
#include "platform/app/Headless.h"
#include "platform/app/HttpGet.h"
#include "platform/app/Window.h"
#include "source/ApplicationMain.h"
#include "source/Main.h"
#include "source/TitleState.h"

namespace {

using Clock = std::chrono::steady_clock;

app::Headless* headless = nullptr;
app::Window* window = nullptr;
std::vector<double> idleTimes, pendingTimes, bareTimes, pendingCpuTimes;

// Accepts connections on 127.0.0.1 and holds them open without a byte.
class SilentServer {
public:
    SilentServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 4);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                const int fd = ::accept(listener_, nullptr, nullptr);
                if (fd >= 0) held_.push_back(fd);
            }
        });
    }
    ~SilentServer() {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
        for (int fd : held_)
            ::close(fd);
    }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::vector<int> held_;
    std::thread thread_;
};

double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The frame's wall time; its CPU time on this thread into cpu.
double timeFrame(double* cpu = nullptr) {
    const double cpuBegan = threadCpuSeconds();
    const auto began = Clock::now();
    headless->runFrames(1);
    window->makeCurrent();
    glFinish();
    const double wall = std::chrono::duration<double>(Clock::now() - began).count();
    if (cpu) *cpu = threadCpuSeconds() - cpuBegan;
    return wall;
}

// The least a frame on this backend costs: the clear and swap every frame does.
double timeBareFrame() {
    const auto began = Clock::now();
    window->makeCurrent();
    glViewport(0, 0, window->drawableWidth(), window->drawableHeight());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    window->swap();
    glFinish();
    return std::chrono::duration<double>(Clock::now() - began).count();
}

void BM_TitleFrameIdle(benchmark::State& state) {
    for (auto _ : state) {
        const double t = timeFrame();
        idleTimes.push_back(t);
        state.SetIterationTime(t);
    }
}

void BM_TitleFrameWhileVersionCheckPending(benchmark::State& state) {
    for (auto _ : state) {
        if (app::HttpGet::inFlight() == 0) {
            state.SkipWithError("the request is no longer pending");
            break;
        }
        double cpu = 0;
        const double t = timeFrame(&cpu);
        bareTimes.push_back(timeBareFrame());
        pendingTimes.push_back(t);
        pendingCpuTimes.push_back(cpu);
        state.SetIterationTime(t);
    }
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

Ref<TitleState> title() {
    return Main::find() && Main::instance().game ? rt::cast<TitleState>(Main::instance().game->_state)
                                                 : nullptr;
}

void press(int code) {
    const double at = headless->nextFrameTime();
    headless->keyDown(at, code);
    headless->keyUp(at + 1000.0 / 120, code);
    headless->runFrames(2);
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path saves = prepareGameBench(TUVOLO_BUILD_DIR);
    benchmark::Initialize(&argc, argv);
    SilentServer server;
    TitleState::versionUrl = "https://127.0.0.1:" + std::to_string(server.port()) + "/version.downloadMe";
    // Long enough to stay pending for the whole measurement.
    TitleState::versionOptions.connectTimeoutMs = TitleState::versionOptions.totalTimeoutMs = 600000;

    int status = 0;
    ApplicationMain::runLoop = [&](app::Application& application) {
        app::Headless driver(application);
        headless = &driver;
        window = application.window();
        for (int frame = 0; frame < 2000 && !title(); ++frame)
            driver.runFrames(1);
        if (!window || !title()) {
            std::fprintf(stderr, "the title screen did not come\n");
            status = 1;
            return 0;
        }
        driver.runFrames(240); // the intro has started
        press(13);             // to the title
        driver.runFrames(120);
        benchmark::RunSpecifiedBenchmarks(); // the idle frames come first (registration order)
        return 0;
    };
    benchmark::RegisterBenchmark("BM_TitleFrameIdle", BM_TitleFrameIdle)
        ->UseManualTime()
        ->Iterations(600)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_TitleFrameWhileVersionCheckPending",
                                 [](benchmark::State& state) {
                                     if (app::HttpGet::inFlight() == 0) {
                                         press(
                                             13); // accept on the title; the request starts two seconds later
                                         for (int i = 0; i < 400 && app::HttpGet::inFlight() == 0; ++i)
                                             headless->runFrames(1);
                                     }
                                     BM_TitleFrameWhileVersionCheckPending(state);
                                 })
        ->UseManualTime()
        ->Iterations(600)
        ->Unit(benchmark::kMillisecond);
    std::printf("Frames of the title screen, headless, before and while its version check waits on a "
                "silent server\n");
    ApplicationMain::create();
    ApplicationMain::runLoop = nullptr;
    benchmark::Shutdown();
    if (!pendingTimes.empty())
        std::printf(
            "title frame before the check: median %.2f ms, p99 %.2f ms; while pending: median %.2f ms, "
            "p99 %.2f ms, largest %.2f ms (%zu frames; budget 8.33 ms)\n",
            percentile(idleTimes, 0.5) * 1e3, percentile(idleTimes, 0.99) * 1e3,
            percentile(pendingTimes, 0.5) * 1e3, percentile(pendingTimes, 0.99) * 1e3,
            percentile(pendingTimes, 1.0) * 1e3, pendingTimes.size());
    if (!pendingCpuTimes.empty())
        std::printf("CPU time of this thread per pending frame: median %.2f ms, p99 %.2f ms, largest %.2f ms\n",
                    percentile(pendingCpuTimes, 0.5) * 1e3, percentile(pendingCpuTimes, 0.99) * 1e3,
                    percentile(pendingCpuTimes, 1.0) * 1e3);
    if (!pendingTimes.empty() && !bareTimes.empty()) {
        const double title = percentile(pendingTimes, 0.5), bare = percentile(bareTimes, 0.5);
        std::printf(
            "bare clear and swap of the same window (taken after each pending frame): median %.2f ms; "
            "the title's own share of its frame %.2f ms (%.0f %%)\n",
            bare * 1e3, (title - bare) * 1e3, title > 0 ? 100 * (title - bare) / title : 0.0);
    }
    std::filesystem::remove_all(saves);
    return status;
}
