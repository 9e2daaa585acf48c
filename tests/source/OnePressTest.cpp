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

#include "nexus/math/NxRandom.h"
#include "nexus/system/frontEnds/SignalFrontEnd.h"
#include "source/FreeplayState.h"
#include "source/KeyBindMenu.h"
#include "source/KeyBinds.h"
#include "source/MainMenuState.h"
#include "source/Options.h"
#include "source/OptionsMenu.h"
#include "source/PauseSubState.h"
#include "source/StoryMenuState.h"
#include "source/VeskEngineData.h"
#include "tests/nexus/input/gamepad/ScriptedPads.h"
#include "tests/source/PlayInputFixture.h"
#include "tests/source/SettingsStore.h"

namespace {

class OnePress;
Int hits() {
    return PlayState::sicks + PlayState::goods + PlayState::bads + PlayState::shits;
}

struct Screen {
    const char* name;
    // Opens the screen, ready for input.
    std::function<void(OnePress&)> open;
    // The key or button down (true) or up.
    std::function<void(OnePress&, bool down)> send;
    // Where the screen stands: its row, or a count of what the presses did.
    std::function<Int(OnePress&)> read;
    // The rows of the list the press moves in, read once open; 0 when read is a count.
    std::function<Int(OnePress&)> rows;
    // Before each press.
    std::function<void(OnePress&)> before = nullptr;
};

class OnePress : public PlayInputFixture, public testing::WithParamInterface<Screen> {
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
    template <class Menu> void enterMenu() {
        NxG::switchState(make<Menu>());
        frame();
        screen = NxG::get_state();
    }
    void connectPad() {
        pads.connect(kPad, "pad");
        frame();
    }
    void button(app::gamepad::Button b, bool down) { pads.button(kPad, b, down); }
    void startSong() {
        play = startPlay(chart(16));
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

void keyOf(OnePress& f, int code, bool down) {
    down ? f.keyDown(code) : f.keyUp(code);
}

// Two notes in the left lane, both in reach of the next press; the one the last press left is
// taken away first, so that no miss drains the health.
void twoNotes(OnePress& f) {
    std::vector<Ref<Note>> left;
    f.play->notes->forEachAlive([&](const Ref<Note>& n) { left.push_back(n); });
    for (const Ref<Note>& n : left)
        f.play->dropNote(n);
    for (Float ahead : {Float(20), Float(50)})
        f.liveNote(*f.play, Conductor::songPosition + ahead, 0);
    f.play->health = 1; // the notes that passed drained none of it
}

void openMainMenu(OnePress& f) {
    f.enterMenu<MainMenuState>();
    for (int i = 0; i < 400 && !f.as<MainMenuState>()->canSelect; ++i)
        f.frame();
}

const Screen kScreens[] = {
    {"MainMenuKey", openMainMenu, [](OnePress& f, bool down) { keyOf(f, 40, down); },
     [](OnePress& f) { return f.as<MainMenuState>()->curSelected; },
     [](OnePress& f) { return Int(f.as<MainMenuState>()->menuItems->members->size()); }},
    {"MainMenuPad",
     [](OnePress& f) {
         openMainMenu(f);
         f.connectPad();
     },
     [](OnePress& f, bool down) { f.button(app::gamepad::DpadDown, down); },
     [](OnePress& f) { return f.as<MainMenuState>()->curSelected; },
     [](OnePress& f) { return Int(f.as<MainMenuState>()->menuItems->members->size()); }},
    {"StoryMenuKey", [](OnePress& f) { f.enterMenu<StoryMenuState>(); },
     [](OnePress& f, bool down) { keyOf(f, 39, down); },
     [](OnePress& f) { return f.as<StoryMenuState>()->curDifficulty; }, [](OnePress&) { return Int(3); }},
    {"FreePlayKey", [](OnePress& f) { f.enterMenu<FreeplayState>(); },
     [](OnePress& f, bool down) { keyOf(f, 40, down); },
     [](OnePress& f) { return f.as<FreeplayState>()->curSelected; },
     [](OnePress& f) { return Int(f.as<FreeplayState>()->songs.size()); }},
    {"SettingsKey", [](OnePress& f) { f.enterMenu<OptionsMenu>(); },
     [](OnePress& f, bool down) { keyOf(f, 40, down); },
     [](OnePress& f) { return f.as<OptionsMenu>()->curSelected; },
     [](OnePress& f) { return f.as<OptionsMenu>()->grpControls->length; }},
    {"PauseMenuKey",
     [](OnePress& f) {
         f.startSong();
         NxG::random->set_internalSeed(424242); // the usual pause screen
         f.press(27);
         f.frames(2);
         f.screen = f.play->subState;
         ASSERT_TRUE(f.as<PauseSubState>());
     },
     [](OnePress& f, bool down) { keyOf(f, 40, down); },
     [](OnePress& f) { return f.as<PauseSubState>()->curSelected; },
     [](OnePress& f) { return Int(f.as<PauseSubState>()->menuItems.size()); }},
    {"KeyBindingKey",
     [](OnePress& f) {
         auto menu = make<KeyBindMenu>();
         NxG::get_state()->openSubState(menu);
         f.frame();
         f.screen = menu;
     },
     [](OnePress& f, bool down) { keyOf(f, 40, down); },
     [](OnePress& f) { return f.as<KeyBindMenu>()->curSelected; }, [](OnePress&) { return Int(4); }},
    {"NoteKey", [](OnePress& f) { f.startSong(); }, [](OnePress& f, bool down) { keyOf(f, 37, down); },
     [](OnePress&) { return hits(); }, [](OnePress&) { return Int(0); }, twoNotes},
    {"NotePad",
     [](OnePress& f) {
         KeyBinds::gamepad = true;
         f.startSong();
         f.connectPad();
     },
     [](OnePress& f, bool down) { f.button(app::gamepad::DpadLeft, down); }, [](OnePress&) { return hits(); },
     [](OnePress&) { return Int(0); }, twoNotes},
};

void PrintTo(const Screen& s, std::ostream* out) {
    *out << s.name;
}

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
