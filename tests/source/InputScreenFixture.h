#pragma once
// A screen of the game run headless and driven through the input harness: saves in a temporary
// folder (one per game, so that every case starts with no file), no tween left from before, the
// players' controls bound afresh from the settings a fixture puts in the store. Each frame is one
// step at 120 a second.

#include <optional>
#include <utility>
#include <vector>

#include "nexus/addons/transition/NxTransitionableState.h"
#include "nexus/tweens/NxTween.h"
#include "nexus/tweens/NxTweenManager.h"
#include "runtime/Dynamic.h"
#include "source/PlayerSettings.h"
#include "tests/nexus/input/InputHarness.h"
#include "tests/source/CharacterFixture.h"

class InputScreenFixture : public CharacterFixture {
public:
    std::optional<SaveFolder> folder;
    std::optional<InputHarness> h;
    static constexpr double kFrame = 1000.0 / 120;

    using Settings = std::vector<std::pair<const char*, rt::Dynamic>>;

    // The fixture's SetUp: the game, then these settings in the store, then the controls read
    // from them.
    void startWith(const Settings& settings) {
        CharacterFixture::SetUp();
        folder.emplace();
        h.emplace();
        NxTween::globalManager->clear();
        ScratchStore::resetPlayers();
        for (const auto& [key, value] : settings)
            store.data().set(key, value);
        PlayerSettings::init();
    }
    // Lets go of what the case opened (its screen, a pad), while the game still runs.
    virtual void release() = 0;
    void TearDown() override {
        NxTween::globalManager->clear();
        release();
        h.reset();
        folder.reset();
        // A screen left through its wipe may have asked the next one to skip its own.
        NxTransitionableState::skipNextTransIn = false;
        NxTransitionableState::skipNextTransOut = false;
        ScratchStore::resetPlayers();
        CharacterFixture::TearDown();
    }

    void frame() { h->headless.runFrames(1); }
    void frames(int n) { h->headless.runFrames(n); }
    // Down for the next step, up before the one after, which also runs.
    void press(Int key) {
        const double next = h->next();
        h->headless.keyDown(next, key);
        h->headless.keyUp(next + kFrame / 2, key);
        frames(2);
    }
};
