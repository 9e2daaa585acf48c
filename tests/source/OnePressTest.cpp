// One press is one press at every FPS limit the Settings offer: in each menu it moves one row,
// in play it hits one note. Below the update rate (120) a frame event runs several engine
// steps; the press comes in a frame as late as the engine lets a frame be (a loaded machine's),
// so that frame runs two to four of them. The press is held for 80 ms, or let go before that
// frame comes (a tap, which must not be lost either).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "nexus/addons/transition/NxTransitionableState.h"
#include "nexus/addons/transition/TransitionData.h"
#include "nexus/addons/transition/TransitionTileData.h"
#include "nexus/math/NxRandom.h"
#include "nexus/system/frontEnds/SignalFrontEnd.h"
#include "source/FreeplayState.h"
#include "source/KeyBindMenu.h"
#include "source/KeyBinds.h"
#include "source/MainMenuState.h"
#include "source/Options.h"
#include "source/OptionsMenu.h"
#include "source/PauseSubState.h"
#include "source/RiloOptions.h"
#include "source/StoryMenuState.h"
#include "source/VeskEngineData.h"
#include "tests/nexus/input/gamepad/ScriptedPads.h"
#include "tests/source/PlayInputFixture.h"
#include "tests/source/SettingsStore.h"

namespace {

class Presses;
Int hits() {
    return PlayState::sicks + PlayState::goods + PlayState::bads + PlayState::shits;
}

struct Screen {
    const char* name;
    // Opens the screen, ready for input.
    std::function<void(Presses&)> open;
    // The key or button down (true) or up.
    std::function<void(Presses&, bool down)> send;
    // Where the screen stands: its row, or a count of what the presses did.
    std::function<Int(Presses&)> read;
    // The rows of the list the press moves in, read once open; 0 when read is a count.
    std::function<Int(Presses&)> rows;
    // Before each press.
    std::function<void(Presses&)> before = nullptr;
};

class Presses : public PlayInputFixture {
public:
    static constexpr int kDrawRate = 120; // the game's update and draw rate
    static constexpr int kPad = 1;        // the scripted pad, in slot 0
    SaveFolder saves;                     // nothing the menus write stays
    ScriptedPads pads;
    Ref<rt::Object> screen;
    Ref<PlayState> play;
    int steps = 0;
    NxListener<> countStep = [this] { ++steps; };
    Bool oldGamepad = KeyBinds::gamepad;

    using PlayInputFixture::frame;
    using PlayInputFixture::frames;
    using PlayInputFixture::keyDown;
    using PlayInputFixture::keyUp;
    using PlayInputFixture::liveNote;
    using PlayInputFixture::press;

    void SetUp() override {
        PlayInputFixture::SetUp();
        for (auto [key, name] : {std::pair{"gpleftBind", "DPAD_LEFT"}, std::pair{"gpdownBind", "DPAD_DOWN"},
                                 std::pair{"gpupBind", "DPAD_UP"}, std::pair{"gprightBind", "DPAD_RIGHT"}})
            NxG::save->data.set(key, name);
        PlayerSettings::init();
        NxG::signals->postUpdate->add(countStep);
    }
    void TearDown() override {
        NxG::signals->postUpdate->remove(countStep);
        KeyBinds::gamepad = oldGamepad;
        for (int id : std::vector<int>(pads.connected))
            pads.disconnect(id);
        screen = nullptr;
        play = nullptr;
        PlayInputFixture::TearDown();
    }

    template <class T> Ref<T> as() const { return std::dynamic_pointer_cast<T>(screen); }
    // Switches and waits out the old screen's out-transition, where there is one.
    template <class T> Ref<T> enterState(const Ref<T>& next) {
        NxG::switchState(next);
        frame();
        for (int i = 0; i < 400 && NxG::get_state() != next; ++i)
            frame();
        return std::dynamic_pointer_cast<T>(NxG::get_state());
    }
    template <class Menu> void enterMenu() { screen = enterState(make<Menu>()); }
    void connectPad() {
        pads.connect(kPad, "pad");
        frame();
    }
    void button(app::gamepad::Button b, bool down) { pads.button(kPad, b, down); }
    void startSong() {
        PlayState::SONG = chart(16);
        PlayState::storyWeek = 0;
        PlayState::storyDifficulty = 1;
        play = enterState(make<PlayState>());
        for (int i = 0; i < 1000 && play && !play->songStarted; ++i)
            frame();
        ASSERT_TRUE(play && play->songStarted);
    }

    // The limits the Settings' FPS Limit entry steps through, from its highest down.
    static std::vector<Int> offeredLimits() {
        auto option = make<FPSCapOption>(std::string());
        NxG::save->data.set("fpsCap", Int(290));
        std::vector<Int> limits;
        for (int i = 0; i < 100; ++i) {
            const Int limit = Int(VeskEngineData::setting("fpsCap").toFloat());
            if (std::find(limits.begin(), limits.end(), limit) != limits.end()) break;
            limits.push_back(limit);
            option->left();
        }
        NxG::save->data.set("fpsCap", Int(kDrawRate));
        return limits;
    }

    // One press at the limit; the steps the frame that brought it ran.
    int pressOnce(Int limit, bool tapped, const Screen& s) {
        harness.stage->set_frameRate(limit); // as Main::setFPSCap sets it
        frames(3);
        if (s.before) s.before(*this);
        s.send(*this, true);
        if (tapped) s.send(*this, false);
        const int before = steps;
        // A frame event may carry the time of two frames at the lower of the two rates.
        const double late = now + 2000.0 / std::min<Int>(limit, kDrawRate) - 1;
        harness.frameAt(late);
        now = late;
        const int ran = steps - before;
        if (!tapped) {
            runFor(80);
            s.send(*this, false);
        }
        runFor(100);
        return ran;
    }
};

void keyOf(Presses& f, int code, bool down) {
    down ? f.keyDown(code) : f.keyUp(code);
}

// Two notes in the left lane, both in reach of the next press; the one the last press left is
// taken away first, so that no miss drains the health.
void twoNotes(Presses& f) {
    std::vector<Ref<Note>> left;
    f.play->notes->forEachAlive([&](const Ref<Note>& n) { left.push_back(n); });
    for (const Ref<Note>& n : left)
        f.play->dropNote(n);
    for (Float ahead : {Float(20), Float(50)})
        f.liveNote(*f.play, Conductor::songPosition + ahead, 0);
    f.play->health = 1; // the notes that passed drained none of it
}

void openMainMenu(Presses& f) {
    f.enterMenu<MainMenuState>();
    for (int i = 0; i < 400 && !f.as<MainMenuState>()->canSelect; ++i)
        f.frame();
}

const Screen kScreens[] = {
    {"MainMenuKey", openMainMenu, [](Presses& f, bool down) { keyOf(f, 40, down); },
     [](Presses& f) { return f.as<MainMenuState>()->curSelected; },
     [](Presses& f) { return Int(f.as<MainMenuState>()->menuItems->members->size()); }},
    {"MainMenuPad",
     [](Presses& f) {
         openMainMenu(f);
         f.connectPad();
     },
     [](Presses& f, bool down) { f.button(app::gamepad::DpadDown, down); },
     [](Presses& f) { return f.as<MainMenuState>()->curSelected; },
     [](Presses& f) { return Int(f.as<MainMenuState>()->menuItems->members->size()); }},
    {"StoryMenuKey", [](Presses& f) { f.enterMenu<StoryMenuState>(); },
     [](Presses& f, bool down) { keyOf(f, 39, down); },
     [](Presses& f) { return f.as<StoryMenuState>()->curDifficulty; }, [](Presses&) { return Int(3); }},
    {"FreePlayKey", [](Presses& f) { f.enterMenu<FreeplayState>(); },
     [](Presses& f, bool down) { keyOf(f, 40, down); },
     [](Presses& f) { return f.as<FreeplayState>()->curSelected; },
     [](Presses& f) { return Int(f.as<FreeplayState>()->songs.size()); }},
    {"SettingsKey", [](Presses& f) { f.enterMenu<OptionsMenu>(); },
     [](Presses& f, bool down) { keyOf(f, 40, down); },
     [](Presses& f) { return f.as<OptionsMenu>()->curSelected; },
     [](Presses& f) { return f.as<OptionsMenu>()->grpControls->length; }},
    {"PauseMenuKey",
     [](Presses& f) {
         f.startSong();
         NxG::random->set_internalSeed(424242); // the usual pause screen
         f.press(27);
         f.frames(2);
         f.screen = f.play->subState;
         ASSERT_TRUE(f.as<PauseSubState>());
     },
     [](Presses& f, bool down) { keyOf(f, 40, down); },
     [](Presses& f) { return f.as<PauseSubState>()->curSelected; },
     [](Presses& f) { return Int(f.as<PauseSubState>()->menuItems.size()); }},
    {"KeyBindingKey",
     [](Presses& f) {
         auto menu = make<KeyBindMenu>();
         NxG::get_state()->openSubState(menu);
         f.frame();
         f.screen = menu;
     },
     [](Presses& f, bool down) { keyOf(f, 40, down); },
     [](Presses& f) { return f.as<KeyBindMenu>()->curSelected; }, [](Presses&) { return Int(4); }},
    {"NoteKey", [](Presses& f) { f.startSong(); }, [](Presses& f, bool down) { keyOf(f, 37, down); },
     [](Presses&) { return hits(); }, [](Presses&) { return Int(0); }, twoNotes},
    {"NotePad",
     [](Presses& f) {
         KeyBinds::gamepad = true;
         f.startSong();
         f.connectPad();
     },
     [](Presses& f, bool down) { f.button(app::gamepad::DpadLeft, down); }, [](Presses&) { return hits(); },
     [](Presses&) { return Int(0); }, twoNotes},
};

void PrintTo(const Screen& s, std::ostream* out) {
    *out << s.name;
}

class OnePress : public Presses, public testing::WithParamInterface<Screen> {};

} // namespace

TEST_P(OnePress, MovesOneRowOrHitsOneNoteAtEveryFpsLimit) {
    const Screen& s = GetParam();
    const std::vector<Int> limits = offeredLimits();
    ASSERT_GE(limits.size(), 20u);
    EXPECT_EQ(limits.back(), 50);
    s.open(*this);
    if (HasFatalFailure()) return;
    const Int rows = s.rows(*this);
    for (Int limit : limits)
        for (bool tapped : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "FPS limit " << limit << (tapped ? ", tapped" : ", held 80 ms"));
            const Int from = s.read(*this);
            const int ran = pressOnce(limit, tapped, s);
            const Int moved = rows > 0 ? ((s.read(*this) - from) % rows + rows) % rows : s.read(*this) - from;
            EXPECT_EQ(moved, 1);
            // The play screen takes the engine's variable step: one step a frame event.
            if (limit < kDrawRate && NxG::fixedTimestep) {
                EXPECT_GE(ran, 2) << "steps in the frame that brought the press";
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Screens, OnePress, testing::ValuesIn(kScreens),
                         [](const testing::TestParamInfo<Screen>& info) {
                             return std::string(info.param.name);
                         });

// A key or button held through a screen switch is the press that made the switch, not a press on
// the next screen: it counts there once it is let go and pressed again. The key repeats as the
// system repeats a held key; a pad button stays down, read each step.
namespace {

constexpr int kEnter = 13;

struct Switch {
    const char* name;
    // Opens the screen the press leaves, with the row that switches chosen.
    std::function<void(Presses&)> open;
    // The key or button down (true) or up; a key-down of a key already down is a repeat.
    std::function<void(Presses&, bool down)> send;
    // The next screen is current and takes input; it may set the row the press would act on.
    std::function<bool(Presses&)> arrived;
    // The next screen took a press.
    std::function<bool(Presses&)> took;
};

void enterKey(Presses& f, bool down) {
    keyOf(f, kEnter, down);
}
void buttonA(Presses& f, bool down) {
    f.button(app::gamepad::A, down);
}

void mainMenuAt(Presses& f, Int row) {
    openMainMenu(f);
    f.as<MainMenuState>()->changeItem(row - f.as<MainMenuState>()->curSelected);
}
template <class T> Ref<T> current() {
    return std::dynamic_pointer_cast<T>(NxG::get_state());
}
bool freeplayArrived(Presses&) {
    return bool(current<FreeplayState>());
}
bool freeplayConfirmed(Presses&) {
    const Ref<FreeplayState> menu = current<FreeplayState>();
    return !menu || menu->confirmed;
}
// The play screen takes the pause key once its countdown has begun.
bool playArrived(Presses& f) {
    const Ref<PlayState> play = current<PlayState>();
    if (!play || play == f.play || !play->startedCountdown) return false;
    f.play = play;
    return true;
}
bool paused(Presses& f) {
    return f.play && f.play->paused;
}
void pausedAt(Presses& f, const std::string& item) {
    f.startSong();
    NxG::random->set_internalSeed(424242); // the usual pause screen
    f.press(27);
    f.frames(2);
    auto menu = std::dynamic_pointer_cast<PauseSubState>(f.play->subState);
    ASSERT_TRUE(menu);
    const auto at = std::find(menu->menuItems.begin(), menu->menuItems.end(), item);
    ASSERT_NE(at, menu->menuItems.end());
    menu->changeSelection(Int(at - menu->menuItems.begin()) - menu->curSelected);
}

const Switch kSwitches[] = {
    {"MainMenuToFreePlayKey", [](Presses& f) { mainMenuAt(f, 1); }, enterKey, freeplayArrived,
     freeplayConfirmed},
    // The menus take a pad's A through an action, which keeps its own edge; the pad rows show that
    // a button held over a switch still counts once pressed again.
    {"MainMenuToFreePlayPad",
     [](Presses& f) {
         mainMenuAt(f, 1);
         f.connectPad();
     },
     buttonA, freeplayArrived, freeplayConfirmed},
    {"MainMenuToStoryKey", [](Presses& f) { mainMenuAt(f, 0); }, enterKey,
     [](Presses&) { return bool(current<StoryMenuState>()); },
     [](Presses&) {
         const Ref<StoryMenuState> menu = current<StoryMenuState>();
         return !menu || menu->selectedWeek;
     }},
    {"MainMenuToSettingsKey", [](Presses& f) { mainMenuAt(f, 2); }, enterKey,
     [](Presses&) {
         const Ref<RiloOptions> menu = current<RiloOptions>();
         if (menu) menu->curSelected = Int(menu->settings.size()) - 1; // Change Binds
         return bool(menu);
     },
     [](Presses&) {
         const Ref<RiloOptions> menu = current<RiloOptions>();
         return !menu || bool(std::dynamic_pointer_cast<KeyBindMenu>(menu->subState));
     }},
    // A sub-state lets go of the keys as a switch does.
    {"SettingsToKeyBindingKey",
     [](Presses& f) {
         f.enterMenu<RiloOptions>();
         f.as<RiloOptions>()->curSelected = Int(f.as<RiloOptions>()->settings.size()) - 1; // Change Binds
     },
     enterKey,
     [](Presses& f) { return bool(std::dynamic_pointer_cast<KeyBindMenu>(f.as<RiloOptions>()->subState)); },
     [](Presses& f) {
         const auto menu = std::dynamic_pointer_cast<KeyBindMenu>(f.as<RiloOptions>()->subState);
         return !menu || menu->state != "select";
     }},
    {"FreePlayToSongKey", [](Presses& f) { f.enterMenu<FreeplayState>(); }, enterKey, playArrived, paused},
    {"StoryToSongKey",
     [](Presses& f) {
         f.enterMenu<StoryMenuState>();
         f.as<StoryMenuState>()->curWeek = 0; // the tutorial week, without a cutscene
     },
     enterKey, playArrived, paused},
    {"PauseRestartKey", [](Presses& f) { pausedAt(f, "Restart Song"); }, enterKey, playArrived, paused},
    {"PauseExitKey", [](Presses& f) { pausedAt(f, "Exit to menu"); }, enterKey, freeplayArrived,
     freeplayConfirmed},
    {"PauseExitPad",
     [](Presses& f) {
         KeyBinds::gamepad = true;
         f.connectPad();
         pausedAt(f, "Exit to menu");
     },
     buttonA, freeplayArrived, freeplayConfirmed},
};

void PrintTo(const Switch& s, std::ostream* out) {
    *out << s.name;
}

// With the transitions the title leaves for every later screen: an out-transition is a sub-state,
// which lets go of the keys before the switch does.
class HeldThroughSwitch : public Presses, public testing::WithParamInterface<Switch> {
public:
    void SetUp() override {
        Presses::SetUp();
        auto region = [] { return make<NxRect>(-200, -200, NxG::width * 1.4, NxG::height * 1.4); };
        auto tiles = [] { return make<TransitionTileData>(nullptr, 32, 32); };
        NxTransitionableState::defaultTransIn = make<TransitionData>(std::string("fade"), 0xFF000000u, 1.0,
                                                                     make<NxPoint>(0, -1), tiles(), region());
        NxTransitionableState::defaultTransOut = make<TransitionData>(std::string("fade"), 0xFF000000u, 0.7,
                                                                      make<NxPoint>(0, 1), tiles(), region());
    }
    void TearDown() override {
        NxTransitionableState::defaultTransIn = nullptr;
        NxTransitionableState::defaultTransOut = nullptr;
        Presses::TearDown();
    }
};

} // namespace

TEST_P(HeldThroughSwitch, IsNoPressOnTheNextScreenUntilPressedAgain) {
    const Switch& s = GetParam();
    for (Int limit : {Int(kDrawRate), Int(50)}) {
        SCOPED_TRACE(testing::Message() << "FPS limit " << limit);
        harness.stage->set_frameRate(limit);
        s.open(*this);
        if (HasFatalFailure()) return;
        frames(3);
        s.send(*this, true);
        // Held: the system repeats a key every 40 ms after half a second; five seconds in all,
        // or a second and a half past the next screen's arrival if that comes later.
        bool arrived = false;
        double until = now + 5000, lastRepeat = now + 460;
        for (int i = 0; i < 20000 && now < until; ++i) {
            frame();
            if (now - lastRepeat >= 40) {
                s.send(*this, true);
                lastRepeat = now;
            }
            if (!arrived && s.arrived(*this)) {
                arrived = true;
                until = std::max(until, now + 1500);
            }
            if (arrived) {
                ASSERT_FALSE(s.took(*this)) << "the held press taken on the next screen";
            }
        }
        ASSERT_TRUE(arrived) << "the next screen did not come";
        s.send(*this, false);
        runFor(100);
        EXPECT_FALSE(s.took(*this)) << "letting go is no press";
        s.send(*this, true);
        runFor(80);
        s.send(*this, false);
        runFor(100);
        EXPECT_TRUE(s.took(*this)) << "pressed again";
        if (!pads.connected.empty()) pads.disconnect(kPad);
        play = nullptr;
        enterState(make<MainMenuState>());
    }
}

INSTANTIATE_TEST_SUITE_P(Switches, HeldThroughSwitch, testing::ValuesIn(kSwitches),
                         [](const testing::TestParamInfo<Switch>& info) {
                             return std::string(info.param.name);
                         });
