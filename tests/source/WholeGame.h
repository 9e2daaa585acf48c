#pragma once
// The whole game started headless by its own start-up, as the program starts it (the asset
// libraries loaded as the preloader would), with its saves in a temporary folder; keys are
// pressed and released on the injected clock.

#include <memory>

#include "nexus/NxG.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "nexus/tweens/NxTween.h"
#include "nexus/tweens/NxTweenManager.h"
#include "platform/display/Assets.h"
#include "source/Main.h"
#include "source/ManifestResources.h"
#include "tests/source/SettingsStore.h"
#include "tests/source/ShellFixture.h"

struct WholeGame {
    ShellFixture shell;
    ScratchStore store;

    WholeGame() {
        ScratchStore::resetPlayers();
        for (const auto& [name, path] : ManifestResources::libraries) {
            display::Assets::libraryPaths[name] = "./" + path;
            display::Assets::loadLibrary(name);
        }
        Main::main();
    }
    ~WholeGame() {
        NxTween::globalManager->clear();
        NxG::bitmap->reset();
        display::Assets::reset();
    }
    WholeGame(const WholeGame&) = delete;
    WholeGame& operator=(const WholeGame&) = delete;

    void frames(int n) { shell.frames(n); }
    // Down, up 4 ms later, and two frames for both to be seen.
    void press(Int key) {
        const double next = shell.headless.nextFrameTime();
        shell.headless.keyDown(next, key);
        shell.headless.keyUp(next + 4, key);
        frames(2);
    }
    // Runs frames until the state is of type T, at most the given number.
    template <class T> Ref<T> until(int most) {
        for (int i = 0; i < most; ++i) {
            if (auto state = std::dynamic_pointer_cast<T>(NxG::get_state())) return state;
            frames(1);
        }
        return std::dynamic_pointer_cast<T>(NxG::get_state());
    }
};
