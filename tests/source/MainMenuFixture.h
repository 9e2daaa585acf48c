#pragma once
// The main menu entered afresh on a headless game whose injected clock steps at 120 frames a
// second, with player one's default keys. Trace lines are kept, each with whether a switch
// was already requested when it was written.

#include <string>
#include <utility>
#include <vector>

#include "nexus/NxGame.h"
#include "nexus/addons/transition/NxTransitionableState.h"
#include "nexus/addons/transition/TransitionData.h"
#include "nexus/sound/NxSound.h"
#include "platform/display/Sound.h"
#include "source/MainMenuState.h"
#include "tests/source/PlayScreenFixture.h"

class MainMenuFixture : public PlayScreenFixture {
protected:
    static constexpr int kUp = 38, kDown = 40, kEnter = 13, kEscape = 27;
    // (line, a switch was requested when it was written)
    std::vector<std::pair<std::string, bool>> traces;
    rt::TraceSink oldSink;

    void SetUp() override {
        PlayScreenFixture::SetUp();
        for (auto [key, name] : {std::pair{"leftBind", "A"}, std::pair{"downBind", "S"},
                                 std::pair{"upBind", "W"}, std::pair{"rightBind", "D"}})
            NxG::save->data.set(key, name);
        PlayerSettings::init();
        oldSink = rt::setTraceSink([this](const std::string& line) {
            const size_t at = line.find(": ");
            traces.emplace_back(at == std::string::npos ? line : line.substr(at + 2),
                                NxG::game && NxG::game->_requestedState != NxG::game->_state);
        });
    }
    void TearDown() override {
        NxTransitionableState::defaultTransIn = nullptr;
        NxTransitionableState::defaultTransOut = nullptr;
        NxTransitionableState::skipNextTransIn = false;
        NxTransitionableState::skipNextTransOut = false;
        rt::setTraceSink(oldSink);
        PlayScreenFixture::TearDown();
    }

    // The engine's transitions as the title screen sets them, which the menus skip.
    static void defaultTransitions() {
        NxTransitionableState::defaultTransIn = make<TransitionData>(std::string("fade"), 0xFF000000u, 1.0);
        NxTransitionableState::defaultTransOut = make<TransitionData>(std::string("fade"), 0xFF000000u, 0.7);
    }
    // Switches to a new menu of the class and returns it once created.
    template <class Menu = MainMenuState> Ref<Menu> enterMenu() {
        NxG::switchState(make<Menu>());
        frame();
        return std::dynamic_pointer_cast<Menu>(NxG::get_state());
    }
    // Runs until the first button has slid in and input is read.
    void untilSelectable(const Ref<MainMenuState>& menu) {
        for (int i = 0; i < 200 && !menu->canSelect; ++i)
            frame();
    }
    // Playing sounds of a menu sound.
    static Int playing(const std::string& key) { return playingSounds(Paths::sound(key)); }
    Ref<NxSprite> button(const Ref<MainMenuState>& menu, Int i) const {
        return menu->menuItems->members->at(i);
    }
};
