// One step of the gamepad manager with four pads whose sticks and buttons move, against a
// plain loop that copies the same controls into an array of values (the least any reader
// must do). Compare BM_GamepadManagerStep with BM_PlainControlCopy.
#include <benchmark/benchmark.h>

#include <vector>

#include "nexus/input/gamepad/NxGamepadManager.h"
#include "platform/app/Gamepad.h"
#include "platform/display/GameInput.h"

namespace {

constexpr int PADS = 4;

struct Pads {
    Pads() {
        for (int id = 0; id < PADS; ++id)
            display::GameInput::deviceConnected(id, "pad");
    }
    ~Pads() {
        for (int id = 0; id < PADS; ++id)
            display::GameInput::deviceDisconnected(id);
    }
    // Sticks swing across their thresholds and a button toggles every few steps.
    void move(long step) {
        const double x = (step % 8) < 4 ? 0.8 : -0.8;
        for (int id = 0; id < PADS; ++id) {
            display::GameInput::axisChanged(id, app::gamepad::LeftX, x);
            display::GameInput::axisChanged(id, app::gamepad::RightY, -x);
            display::GameInput::buttonChanged(id, app::gamepad::A, (step % 6) < 3);
        }
    }
};

void BM_GamepadManagerStep(benchmark::State& state) {
    Pads pads;
    auto manager = make<NxGamepadManager>();
    long step = 0;
    for (auto _ : state) {
        pads.move(step++);
        manager->update();
        benchmark::DoNotOptimize(manager->getByID(0)->pressed);
    }
    manager->destroy();
}
BENCHMARK(BM_GamepadManagerStep);

void BM_PlainControlCopy(benchmark::State& state) {
    Pads pads;
    std::vector<double> values(PADS * app::gamepad::ControlCount);
    long step = 0;
    for (auto _ : state) {
        pads.move(step++);
        for (int i = 0; i < PADS; ++i) {
            auto device = display::GameInput::getDeviceAt(i);
            for (int c = 0; c < device->get_numControls(); ++c)
                values[static_cast<size_t>(i * app::gamepad::ControlCount + c)] =
                    device->getControlAt(c)->value;
        }
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(BM_PlainControlCopy);

} // namespace

BENCHMARK_MAIN();
