#pragma once
// A stage of a chosen size on a headless application, with saves kept in a temporary
// directory; on the way out the display root is emptied and the engine's shared statics are
// put back, so the game's start-up can run again in the next test.

#include <cmath>

#include "platform/app/Application.h"
#include "platform/app/Headless.h"
#include "platform/display/Lib.h"
#include "platform/display/SharedObject.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "tests/nexus/GameHarness.h"
#include "tests/support/TempDir.h"

struct ShellFixture {
    testsupport::TempDir saves;
    app::Application application;
    app::Headless headless{application};
    Ref<display::Stage> stage;

    explicit ShellFixture(Int width = 1280, Int height = 720) {
        display::SharedObject::dropCache();
        display::SharedObject::setStorageDirectory(saves.path());
        stage = make<display::Stage>(width, height);
        stage->attach(application);
    }

    // Frame events at the headless clock's pace.
    void frames(int n) { headless.runFrames(n); }

    ~ShellFixture() { restoreShellStatics(); }

    static void restoreShellStatics() {
        display::Lib::current()->removeChildren();
        GameHarness::restoreEngineStatics();
        display::SharedObject::dropCache();
        display::SharedObject::setStorageDirectory(std::nullopt);
    }
};
