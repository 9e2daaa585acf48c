#pragma once
// Test support for the settings code: the save's storage folder in a temporary folder, a
// scratch store in NxG::save for one test, the trace lines written meanwhile (without their
// source position), and the players reset afterwards.

#include <string>
#include <vector>

#include "nexus/NxG.h"
#include "nexus/util/NxSave.h"
#include "platform/display/SharedObject.h"
#include "runtime/Error.h"
#include "source/KeyBinds.h"
#include "source/PlayerSettings.h"
#include "tests/support/TempDir.h"

struct SaveFolder {
    testsupport::TempDir dir;
    SaveFolder() {
        display::SharedObject::dropCache();
        display::SharedObject::setStorageDirectory(dir.path());
    }
    ~SaveFolder() {
        display::SharedObject::dropCache();
        display::SharedObject::setStorageDirectory(std::nullopt);
    }
};

struct ScratchStore {
    rt::Dynamic previousData = NxG::save->data;
    rt::TraceSink previousSink;
    std::vector<std::string> traces;

    ScratchStore() {
        NxG::save->data = rt::Dynamic::record();
        previousSink = rt::setTraceSink([this](const std::string& line) {
            const size_t at = line.find(": ");
            traces.push_back(at == std::string::npos ? line : line.substr(at + 2));
        });
    }
    ~ScratchStore() {
        rt::setTraceSink(previousSink);
        NxG::save->data = previousData;
        resetPlayers();
    }
    // As at program start.
    static void resetPlayers() {
        PlayerSettings::player1 = nullptr;
        PlayerSettings::player2 = nullptr;
        PlayerSettings::numPlayers = 0;
        KeyBinds::gamepad = false;
    }

    rt::Dynamic data() const { return NxG::save->data; }
    // The traces since the last call.
    std::vector<std::string> take() { return std::exchange(traces, {}); }
};
