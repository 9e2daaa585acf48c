#pragma once
// A game object on a stage attached to a headless application: the application's injected
// clock is the game's clock, so every frame event happens at an exact millisecond. Restores
// the facade's shared statics that a game changes, for the tests that run after.

#include <string>
#include <vector>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "nexus/input/INxInputManager.h"
#include "nexus/input/gamepad/NxGamepadManager.h"
#include "nexus/input/keyboard/NxKeyboard.h"
#include "nexus/input/mouse/NxMouse.h"
#include "nexus/system/NxSplash.h"
#include "nexus/system/frontEnds/CameraFrontEnd.h"
#include "nexus/system/frontEnds/InputFrontEnd.h"
#include "nexus/system/frontEnds/SignalFrontEnd.h"
#include "platform/app/Application.h"
#include "platform/app/Headless.h"
#include "platform/display/Stage.h"

struct GameHarness {
    app::Application application;
    app::Headless headless{application};
    Ref<display::Stage> stage = make<display::Stage>(1280, 720);
    Ref<NxGame> game;

    // Adds the game to the stage, which runs its start-up (first state created at 0 ms).
    void start(NxGame::StateClass initialState, Int updateRate = 120, Int drawRate = 120,
               Bool skipSplash = true) {
        stage->attach(application);
        game = make<NxGame>(1280, 720, initialState, 1, updateRate, drawRate, skipSplash);
        stage->addChild(game);
    }

    // One frame event at a time of the injected clock.
    void frameAt(double ms) {
        headless.clock().set(ms);
        stage->onFrame();
    }

    ~GameHarness() {
        if (game && game->get_parent()) game->get_parent()->removeChild(game);
        restoreEngineStatics();
    }

    // Puts back the facade's shared statics that a game changes (also for tests whose game
    // is made by the game's own start-up).
    static void restoreEngineStatics() {
        NxG::camera = nullptr;
        NxG::cameras->list->clear();
        NxG::cameras->defaults->clear();
        NxG::inputs->list.clear();
        if (NxG::gamepads) NxG::gamepads->destroy();
        NxG::gamepads = nullptr;
        NxG::inputs->resetOnStateSwitch = true;
        // The engine-wide signal would keep a dead listener, which a later mouse made at the
        // same address could not replace.
        if (NxG::mouse)
            NxG::signals->postGameStart->remove(NxListener<>::bind(NxG::mouse.get(), &NxMouse::onGameStart));
        NxG::mouse = nullptr;
        NxSplash::nextState = nullptr;
        NxSplash::muted = false;
        if (NxG::keys) NxG::keys->enabled = true;
        NxG::fixedTimestep = true;
        NxG::timeScale = 1;
        NxG::autoPause = true;
        NxG::elapsed = 0;
        NxG::width = NxG::initialWidth = 1280;
        NxG::height = NxG::initialHeight = 720;
    }
};

// An input manager that writes what the engine asks of it into a log.
class LoggingInput : public rt::Object, public INxInputManager {
public:
    std::vector<std::string>* log = nullptr;
    std::string name = "input";

    void construct(std::vector<std::string>* target, std::string label = "input") {
        log = target;
        name = std::move(label);
    }
    void destroy() override { note("destroy"); }
    void reset() override { note("reset"); }
    void update() override { note("update"); }
    void onFocus() override { note("onFocus"); }
    void onFocusLost() override { note("onFocusLost"); }

private:
    void note(const std::string& what) {
        if (log) log->push_back(name + " " + what);
    }
};
