#pragma once
// The game run from its entry, headless on the injected clock, with a test body inside its
// loop: frames one at a time, keys pressed as the application delivers them, the trace lines
// kept; one frame in eight is drawn. The title screen's run-wide statics, the version check's
// address and the song clock are put back around each test. While a version request is in
// flight each frame first gives its worker a moment of real time, so an answer that is ready
// arrives in the next frame.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "nexus/addons/transition/NxTransitionableState.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "platform/app/Application.h"
#include "platform/app/Headless.h"
#include "platform/app/HttpGet.h"
#include "platform/display/Assets.h"
#include "platform/display/Font.h"
#include "platform/display/Lib.h"
#include "platform/display/Stage.h"
#include "source/ApplicationMain.h"
#include "source/Conductor.h"
#include "source/Main.h"
#include "source/StoryMenuState.h"
#include "source/TitleState.h"
#include "tests/platform/display/GLContext.h"
#include "tests/source/InProcessGame.h"
#include "tests/source/SettingsStore.h"
#include "tests/source/ShellFixture.h"

// One frame, drawn to the window only if it is every eighth: the title's tests follow it on the
// injected clock, not its pixels, and software rendering of every frame took most of their
// time. The frames still drawn keep each screen's drawing under the sanitizers.
inline void runTitleFrame(app::Headless& loop, int& framesRun) {
    if (display::Stage* stage = display::Lib::current()->get_stage())
        stage->renderOnFrame = ++framesRun % 8 == 0;
    loop.runFrames(1);
}

// The title screen's run-wide statics and the song clock, as at program start.
struct TitleStatics {
    TitleStatics() { reset(); }
    ~TitleStatics() { reset(); }
    static void reset() {
        TitleState::initialized = false;
        TitleState::diamond = nullptr;
        TitleState::exitHandlerAdded = false;
        TitleState::resetVersionCheck();
        StoryMenuState::weekUnlocked = {true, true};
        NxTransitionableState::defaultTransIn = nullptr;
        NxTransitionableState::defaultTransOut = nullptr;
        NxTransitionableState::skipNextTransIn = NxTransitionableState::skipNextTransOut = false;
        Conductor::bpmChangeMap.clear();
        Conductor::songPosition = 0;
        Conductor::changeBPM(100);
    }
};

class TitleRun : public ::testing::Test {
protected:
    static constexpr int kEnter = 13;
    testsupport::TempDir saves;
    TitleStatics statics;
    std::vector<std::string> traces;
    rt::TraceSink oldSink;
    app::Headless* headless = nullptr;
    app::Application* application = nullptr;
    int framesRun = 0;

    void SetUp() override {
        if (!glReady()) GTEST_SKIP() << "no GL window";
        display::SharedObject::dropCache();
        display::SharedObject::setStorageDirectory(saves.path());
        display::Assets::reset();
        display::Font::clearRegistry();
        ScratchStore::resetPlayers();
        oldSink = rt::setTraceSink([this](const std::string& line) {
            const size_t at = line.find(": ");
            traces.push_back(at == std::string::npos ? line : line.substr(at + 2));
        });
    }
    void TearDown() override {
        rt::setTraceSink(oldSink);
        ShellFixture::restoreShellStatics();
        display::Assets::reset();
        ScratchStore::resetPlayers();
    }

    // Runs the game from its entry until the title screen exists, then the body, then exits.
    void run(const std::function<void()>& body) {
        ApplicationMain::runLoop = [&](app::Application& app) {
            app::Headless loop(app);
            headless = &loop;
            application = &app;
            for (int i = 0; i < 2000 && !title(); ++i)
                step(loop);
            if (title()) body();
            app.exit(0);
            loop.runFrames(1);
            headless = nullptr;
            application = nullptr;
            return loop.exitCode().value_or(-2);
        };
        EXPECT_EQ(testsupport::InProcessGame::main(), 0);
        ApplicationMain::runLoop = nullptr;
    }

    static Ref<NxState> state() {
        Main* main = Main::find();
        return main && main->game ? main->game->_state : nullptr;
    }
    static Ref<TitleState> title() { return rt::cast<TitleState>(state()); }
    double now() const { return application->clock().nowMs(); }

    void frame() {
        if (app::HttpGet::inFlight() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));
        step(*headless);
    }
    void step(app::Headless& loop) { runTitleFrame(loop, framesRun); }
    // Frames until the clock reaches ms, or the condition holds when one is given.
    void until(double ms, const std::function<bool()>& done = nullptr) {
        while (headless->nextFrameTime() <= ms && !(done && done()))
            frame();
    }
    // Down at the next frame, up at the one after.
    void press(int code) {
        const double at = headless->nextFrameTime();
        headless->keyDown(at, code);
        headless->keyUp(at + 1000.0 / 120, code);
        frame();
    }
    bool traced(const std::string& text) const {
        for (const auto& line : traces)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    // One-shot sounds playing now (the music is not one of them).
    static int soundsPlaying(Float volume) {
        int count = 0;
        for (const auto& sound : *NxG::sound->list->members)
            if (sound && sound != NxG::sound->music && sound->exists && sound->get_playing() &&
                sound->get_volume() == volume)
                ++count;
        return count;
    }
};
