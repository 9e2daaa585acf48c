#pragma once
// A game started as the program starts it, then given an empty settings store; the settings
// the other tests rely on are put back afterwards.

#include <utility>

#include "source/Conductor.h"
#include "source/Main.h"
#include "tests/source/SettingsStore.h"
#include "tests/source/ShellFixture.h"

struct StartedGame {
    ShellFixture shell;
    Main& main = start();
    ScratchStore store;

    static Main& start() {
        ScratchStore::resetPlayers();
        Main::main();
        return Main::instance();
    }
    ~StartedGame() {
        Main::watermarks = true;
        store.data().set("frames", Int(10));
        Conductor::recalculateTimings();
    }
    rt::Dynamic get(const char* key) const { return store.data().get(key); }
    void set(const char* key, rt::Dynamic value) const { store.data().set(key, std::move(value)); }
};
