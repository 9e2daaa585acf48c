// The key-binding menu driven frame by frame in a running game: moving, rebinding, refusals,
// leaving, the two modes, and what reaches the store, the disk and player one's controls.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "nexus/input/keyboard/NxKey.h"
#include "runtime/Text.h"
#include "source/Controls.h"
#include "tests/source/KeyBindMenuFixture.h"

using app::gamepad::Button;

namespace {

// Line i of the rows (0 = LEFT ... 3 = RIGHT).
std::string row(const KeyBindMenu& menu, int i) {
    // The text opens with two empty lines, so row i is line i + 3 counted from one: row 0 is read
    // by the third getline and row 3 by the sixth.
    std::istringstream lines(menu.keyTextDisplay->text);
    std::string line;
    for (int k = 0; k < i + 3 && std::getline(lines, line);)
        ++k;
    return line;
}

// Keeps the keyboard inputs alone, since an action's list also holds gamepad inputs, whose numbers
// could equal a key's.
std::vector<Int> keyboardKeysOf(const Ref<NxActionDigital>& action) {
    std::vector<Int> keys;
    for (const auto& input : *action->inputs)
        if (input->device == NxInputDevice::KEYBOARD) keys.push_back(input->inputID);
    return keys;
}

Bool has(const std::vector<Int>& list, Int key) {
    return std::find(list.begin(), list.end(), key) != list.end();
}

} // namespace

class KeyBindMenuTest : public KeyBindMenuFixture {
public:
    // A new game, the store as the case wants it, and the menu opened over it.
    void afresh(const std::function<void(KeyBindMenuTest&)>& before) {
        // The test framework has already run SetUp once, so that game is closed before a new one
        // starts. The game of the last case is left for the framework's own TearDown.
        TearDown();
        SetUp();
        // Runs between SetUp and open(), so the menu is created with the case's store and mode,
        // while SetUp has already bound the controls from the defaults.
        before(*this);
        open();
    }
};

// Each case opens a menu over the store's defaults (the kill key on K), plays its script and
// checks the menu, the store and the disk. Every path keeps the kill key.
TEST_F(KeyBindMenuTest, ScriptedSessions) {
    using Fixture = KeyBindMenuTest;
    struct Case {
        const char* name;
        std::function<void(Fixture&)> before; // store and mode before the menu opens
        std::function<void(Fixture&)> script;
        std::function<void(Fixture&)> check;
    };
    const auto none = [](Fixture&) {};
    // Builds a case in which LEFT waits for a key and is given one the menu turns down; name is
    // how the help line spells that key.
    const auto refused = [](Int key, const char* name) {
        // Q is not LEFT's default, so the check can tell a row that keeps its own key from one
        // that falls back to A.
        return Case{name, [](Fixture& f) { f.settings().data().set("leftBind", "Q"); },
                    [key](Fixture& f) {
                        f.press(NxKey::ENTER);
                        f.press(key);
                    },
                    [name](Fixture& f) {
                        EXPECT_EQ(row(*f.menu, 0), "> LEFT: Q / LEFT ARROW") << "the row keeps its key";
                        EXPECT_TRUE(f.menu->infoText->text.ends_with(std::string(name) + " is blacklisted!"))
                            << f.menu->infoText->text;
                        EXPECT_EQ(f.menu->state, "select");
                        EXPECT_FALSE(KeyBinds::gamepad) << "TAB while waiting only names the key";
                        // The refusal still saves: Q was put in the store alone, and the file
                        // holds it afterwards. Leaving the wait with ESCAPE, below, writes
                        // nothing.
                        EXPECT_EQ(onDisk("leftBind"), rt::Dynamic("Q"));
                    }};
    };
    const Case cases[] = {
        {"up on LEFT selects RIGHT", none, [](Fixture& f) { f.press(NxKey::UP); },
         [](Fixture& f) {
             // The selection wraps at the top: one step up from row 0 is row 3, and the marker
             // moves with it.
             EXPECT_EQ(f.menu->curSelected, 3);
             EXPECT_EQ(row(*f.menu, 3), "> RIGHT: D / RIGHT ARROW");
             EXPECT_EQ(row(*f.menu, 0), "  LEFT: A / LEFT ARROW");
         }},
        {"down on RIGHT selects LEFT", none,
         [](Fixture& f) {
             // UP wraps from row 0 to row 3 first, so that DOWN then has the lower end to wrap
             // over.
             f.press(NxKey::UP);
             f.press(NxKey::DOWN);
         },
         [](Fixture& f) { EXPECT_EQ(f.menu->curSelected, 0); }},
        refused(NxKey::SPACE, "SPACE"),
        refused(NxKey::TAB, "TAB"),
        refused(NxKey::BACKSPACE, "BACKSPACE"),
        refused(NxKey::NUMPADONE, "NUMPADONE"),
        {"ESCAPE while waiting restores the row and saves nothing", none,
         [](Fixture& f) {
             f.press(NxKey::ENTER);
             // A waiting row shows a question mark in place of its key, and its arrow stays.
             EXPECT_EQ(row(*f.menu, 0), "> LEFT: ? / LEFT ARROW");
             f.press(NxKey::ESCAPE);
         },
         [](Fixture& f) {
             EXPECT_EQ(f.menu->keys[0], "A");
             EXPECT_EQ(f.menu->state, "select");
             // The store does hold A from the fixture. The null says that the file has no such
             // entry, so nothing was saved on this path.
             EXPECT_TRUE(onDisk("leftBind").isNull());
         }},
        {"ENTER while waiting binds the row's default",
         [](Fixture& f) { f.settings().data().set("leftBind", "Q"); },
         [](Fixture& f) {
             // The first ENTER starts the wait and the second is the answer to it, which replaces
             // Q by LEFT's default, A.
             f.press(NxKey::ENTER);
             f.press(NxKey::ENTER);
         },
         [](Fixture& f) {
             EXPECT_EQ(f.menu->keys[0], "A");
             EXPECT_EQ(onDisk("leftBind"), rt::Dynamic("A"));
         }},
        // A direction that loses its key to another gets a key of its own back, shown, stored
        // and bound: its default, or the key the other gave up when that default is its new key.
        {"a key taken from a row that has its default gives it the key given up", none,
         [](Fixture& f) {
             // DOWN, on S, takes A from LEFT. LEFT's default is that same A, now in use, so LEFT
             // receives the S that DOWN gave up.
             f.press(NxKey::DOWN);
             f.press(NxKey::ENTER);
             f.press(NxKey::A);
         },
         [](Fixture& f) {
             EXPECT_EQ(row(*f.menu, 0), "  LEFT: S / LEFT ARROW");
             EXPECT_EQ(row(*f.menu, 1), "> DOWN: A / DOWN ARROW");
             EXPECT_EQ(f.settings().data().get("downBind"), rt::Dynamic("A"));
             EXPECT_EQ(onDisk("leftBind"), rt::Dynamic("S"));
             // Both directions are checked for the key gained and the key lost, since a reload
             // that only added inputs would leave A pressing LEFT and DOWN together.
             auto controls = PlayerSettings::player1->controls;
             EXPECT_TRUE(has(keyboardKeysOf(controls->_down), NxKey::A));
             EXPECT_FALSE(has(keyboardKeysOf(controls->_down), NxKey::S));
             EXPECT_TRUE(has(keyboardKeysOf(controls->_left), NxKey::S));
             EXPECT_FALSE(has(keyboardKeysOf(controls->_left), NxKey::A));
         }},
        {"a key taken from a rebound row gives it its default back",
         [](Fixture& f) { f.settings().data().set("leftBind", "J"); },
         [](Fixture& f) {
             // Two steps up go from row 0 over row 3 to row 2, which is UP. It takes J from LEFT,
             // whose default A is free, so LEFT returns to A and the W that UP gave up is left
             // unused.
             f.press(NxKey::UP);
             f.press(NxKey::UP);
             f.press(NxKey::ENTER);
             f.press(NxKey::J);
         },
         [](Fixture& f) {
             EXPECT_EQ(row(*f.menu, 0), "  LEFT: A / LEFT ARROW");
             EXPECT_EQ(row(*f.menu, 2), "> UP: J / UP ARROW");
             EXPECT_EQ(onDisk("leftBind"), rt::Dynamic("A"));
             EXPECT_EQ(onDisk("upBind"), rt::Dynamic("J"));
         }},
        {"ENTER's default taken from another row gives that row its own",
         [](Fixture& f) {
             // LEFT is on Q and DOWN on A. The second ENTER gives LEFT its default A, which DOWN
             // loses; DOWN's own default S is free, so all four rows end on their defaults.
             f.settings().data().set("leftBind", "Q");
             f.settings().data().set("downBind", "A");
         },
         [](Fixture& f) {
             f.press(NxKey::ENTER);
             f.press(NxKey::ENTER);
         },
         [](Fixture& f) {
             EXPECT_EQ(f.menu->keys, (std::vector<KeyBindMenu::Binding>{"A", "S", "W", "D"}));
         }},
        {"a button taken from another gamepad row",
         [](Fixture& f) {
             f.pads.connect(1, "pad");
             KeyBinds::gamepad = true;
         },
         [](Fixture& f) {
             // START is ignored while the menu is newly open, so these steps have to pass before
             // the button counts.
             f.frames(10);
             f.pressButton(1, Button::Start);
             // LEFT takes DPAD_DOWN, which is DOWN's default, so DOWN cannot return to it and
             // receives the DPAD_LEFT that LEFT gave up: the keyboard's rule, applied to buttons.
             f.pressButton(1, Button::DpadDown);
         },
         [](Fixture& f) {
             EXPECT_EQ(row(*f.menu, 0), "> LEFT: DPAD_DOWN");
             EXPECT_EQ(row(*f.menu, 1), "  DOWN: DPAD_LEFT");
             EXPECT_EQ(onDisk("gpdownBind"), rt::Dynamic("DPAD_LEFT"));
         }},
        {"the key pressed now wins over one still held", none,
         [](Fixture& f) {
             // Neither key is released, so both are still down while the row waits. The row has to
             // take X, the key that goes down during the wait, and not one of the two it finds
             // held.
             f.hold(NxKey::SHIFT);
             f.hold(NxKey::LEFT);
             f.frames(2);
             f.press(NxKey::ENTER);
             f.press(NxKey::X);
         },
         [](Fixture& f) {
             EXPECT_EQ(f.menu->keys[0], "X");
             EXPECT_EQ(onDisk("leftBind"), rt::Dynamic("X"));
         }},
        {"BACKSPACE resets the keyboard keys, saves and leaves",
         [](Fixture& f) {
             f.settings().data().set("leftBind", "Q");
             f.settings().data().set("upBind", "I");
             // A gamepad value other than its default, so that the check can see the reset pass it
             // by.
             f.settings().data().set("gpleftBind", "X");
         },
         [](Fixture& f) { f.press(NxKey::BACKSPACE); },
         [](Fixture& f) {
             EXPECT_EQ(f.menu->state, "exiting");
             for (const auto& [key, value] : {std::pair<const char*, const char*>{"leftBind", "A"},
                                              {"downBind", "S"},
                                              {"upBind", "W"},
                                              {"rightBind", "D"},
                                              {"gpleftBind", "X"},
                                              {"gpupBind", "DPAD_UP"}})
                 EXPECT_EQ(onDisk(key), rt::Dynamic(value)) << key;
         }},
        {"gamepad mode without a pad starts no rebinding", [](Fixture&) { KeyBinds::gamepad = true; },
         [](Fixture& f) {
             // With no wait started, X is not an answer to anything: both sets of keys stay as
             // they were and no save is made.
             f.press(NxKey::ENTER);
             f.press(NxKey::X);
         },
         [](Fixture& f) {
             EXPECT_EQ(f.menu->state, "select");
             EXPECT_EQ(f.menu->keys, (std::vector<KeyBindMenu::Binding>{"A", "S", "W", "D"}));
             EXPECT_EQ(f.menu->gpKeys, (std::vector<KeyBindMenu::Binding>{"DPAD_LEFT", "DPAD_DOWN", "DPAD_UP",
                                                                          "DPAD_RIGHT"}));
             EXPECT_EQ(row(*f.menu, 0), "> LEFT: DPAD_LEFT");
             EXPECT_TRUE(onDisk("gpleftBind").isNull());
         }},
        {"a gamepad binding keeps the last refusal on the help line",
         [](Fixture& f) { f.pads.connect(1, "pad"); },
         [](Fixture& f) {
             f.press(NxKey::ENTER);
             f.press(NxKey::SPACE);
             // The refusal of SPACE has ended the wait, so TAB here switches to the gamepad rows
             // and is not refused as a key.
             f.press(NxKey::TAB);
             f.frames(10);
             f.pressButton(1, Button::Start);
             f.pressButton(1, Button::X);
         },
         [](Fixture& f) {
             EXPECT_EQ(f.menu->gpKeys[0], "X");
             EXPECT_EQ(onDisk("gpleftBind"), rt::Dynamic("X"));
             // The successful button binding leaves lastKey alone, so the help line goes on naming
             // SPACE.
             EXPECT_EQ(f.menu->lastKey, "SPACE");
             EXPECT_TRUE(f.menu->infoText->text.ends_with("SPACE is blacklisted!"));
         }},
        {"gamepad START waits for the eleventh update",
         [](Fixture& f) {
             f.pads.connect(1, "pad");
             KeyBinds::gamepad = true;
         },
         [](Fixture& f) {
             // Pressed right after opening, START must do nothing; the same press after ten more
             // steps starts the wait.
             f.pressButton(1, Button::Start);
             EXPECT_EQ(f.menu->state, "select") << "opened " << f.menu->frames << " updates ago";
             f.frames(10);
             f.pressButton(1, Button::Start);
         },
         [](Fixture& f) {
             EXPECT_EQ(f.menu->state, "waiting");
             EXPECT_EQ(row(*f.menu, 0), "> LEFT: ?");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        afresh(c.before);
        c.script(*this);
        // One more step before the checks, because the help line is refreshed an update later than
        // the change it reports.
        frame();
        c.check(*this);
        EXPECT_EQ(store.data().get("killBind"), rt::Dynamic("K"));
        // A case that saved nothing has no entry on disk, so null is accepted beside K; another
        // key is not.
        const rt::Dynamic killOnDisk = onDisk("killBind");
        EXPECT_TRUE(killOnDisk.isNull() || killOnDisk == rt::Dynamic("K"));
    }
}

// The key is sent by hand, a step at a time, because press() runs two steps and would pass over
// the moment when the rows have changed and the help line has not.
TEST_F(KeyBindMenuTest, TabSwitchesTheRowsAtOnceAndTheHelpLineOnTheNextUpdate) {
    open();
    EXPECT_EQ(KeyBindMenu::helpLine(), "Current Mode: KEYBOARD. Press TAB to switch\n"
                                       "(Escape to save, Backspace to reset the keyboard keys. )");
    // The text on screen is helpLine() and a line break; the last refusal, when there is one,
    // comes after that break.
    EXPECT_EQ(menu->infoText->text, "Current Mode: KEYBOARD. Press TAB to switch\n"
                                    "(Escape to save, Backspace to reset the keyboard keys. )\n");
    h->headless.keyDown(h->headless.nextFrameTime(), NxKey::TAB);
    frame();
    EXPECT_TRUE(KeyBinds::gamepad);
    // This whole text is what row() counts on: two empty lines, then the four directions in the
    // order LEFT, DOWN, UP, RIGHT. Gamepad rows have no arrow beside them.
    EXPECT_EQ(rows(), "\n\n> LEFT: DPAD_LEFT\n  DOWN: DPAD_DOWN\n  UP: DPAD_UP\n  RIGHT: DPAD_RIGHT\n");
    EXPECT_TRUE(menu->infoText->text.starts_with("Current Mode: KEYBOARD"));
    h->headless.keyUp(h->headless.nextFrameTime(), NxKey::TAB);
    frame();
    EXPECT_EQ(menu->infoText->text,
              "Current Mode: GAMEPAD. Press TAB to switch\n"
              "(LEFT Trigger to save, RIGHT Trigger to reset the keyboard keys. START To "
              "change a keybind)\n");
}

// A volume key a waiting row refuses is refused only; in the menu otherwise it is the volume's.
TEST_F(KeyBindMenuTest, AVolumeKeyARowRefusesLeavesTheVolume) {
    open();
    // Half volume leaves room both ways, so a step down, a step up or a mute that slipped through
    // would show.
    NxG::sound->set_volume(0.5);
    for (Int key : {NxKey::MINUS, NxKey::PLUS, NxKey::ZERO}) {
        SCOPED_TRACE(key);
        press(NxKey::ENTER);
        ASSERT_EQ(menu->state, "waiting");
        press(key);
        // A further step gives a late volume change the time to appear before the volume is
        // compared.
        frame();
        EXPECT_EQ(menu->state, "select");
        EXPECT_TRUE(menu->helpText().ends_with("is kept for the volume!")) << menu->helpText();
        EXPECT_EQ(menu->keys[0], std::optional<std::string>("A"));
        EXPECT_DOUBLE_EQ(NxG::sound->volume, 0.5);
        EXPECT_FALSE(NxG::sound->muted);
    }
    // The same key with no row waiting is the volume's again and takes off one step of 0.1, from
    // 0.5 to 0.4. The comparison allows for rounding in the subtraction.
    press(NxKey::MINUS);
    EXPECT_NEAR(NxG::sound->volume, 0.4, 1e-9);
}

TEST_F(KeyBindMenuTest, RowsShowTheKeyBesideItsArrowUnlessTheyAreTheSame) {
    // LEFT bound to the left arrow would read "LEFT / LEFT ARROW"; the row drops the repeated key
    // and shows the arrow alone.
    store.data().set("leftBind", "LEFT");
    open();
    EXPECT_EQ(
        rows(),
        "\n\n> LEFT: LEFT ARROW\n  DOWN: S / DOWN ARROW\n  UP: W / UP ARROW\n  RIGHT: D / RIGHT ARROW\n");
    menu->changeItem(1);
    // Written straight into the menu's list, past the rebinding rules, so textUpdate() is called
    // to draw the rows again from it.
    menu->keys[0] = "A";
    menu->textUpdate();
    EXPECT_EQ(row(*menu, 0), "  LEFT: A / LEFT ARROW");
    EXPECT_EQ(row(*menu, 1), "> DOWN: S / DOWN ARROW");
}

TEST_F(KeyBindMenuTest, SaveWritesTheEightKeysInItsOrderAClearedRowAsMissingAndFlushes) {
    open();
    // The fixture put these entries in the store already. With them removed, save() has to add
    // each one anew, and the record's order then shows the order of its writes.
    for (const char* key : {"leftBind", "downBind", "upBind", "rightBind", "gpleftBind", "gpdownBind",
                            "gpupBind", "gprightBind"})
        store.data().asRecord().remove(key);
    // An empty optional is a row without a key. The other changed entry, Y on the gamepad's RIGHT,
    // shows that both lists are written from the menu and not from defaults.
    menu->keys[1] = std::nullopt;
    menu->gpKeys[3] = "Y";
    PlayerSettings::player1 = nullptr; // no reload refilling the cleared row
    menu->save();

    std::vector<std::string> order;
    for (const auto& entry : store.data().asRecord())
        order.push_back(entry.first);
    // Fatal, because end() - 8 below would point before the start of a shorter list.
    ASSERT_GE(order.size(), 8u);
    // Up, down, left, right for the keyboard and then for the gamepad, which is not the order of
    // the rows on screen.
    EXPECT_EQ(std::vector<std::string>(order.end() - 8, order.end()),
              (std::vector<std::string>{"upBind", "downBind", "leftBind", "rightBind", "gpupBind",
                                        "gpdownBind", "gpleftBind", "gprightBind"}));
    // The cleared row reads as null in the store and, below, in the file; it does not fall back to
    // its default S.
    EXPECT_TRUE(store.data().get("downBind").isNull());
    EXPECT_EQ(onDisk("upBind"), rt::Dynamic("W"));
    EXPECT_TRUE(onDisk("downBind").isNull());
    EXPECT_EQ(onDisk("gprightBind"), rt::Dynamic("Y"));
}

TEST_F(KeyBindMenuTest, AfterQuitNothingIsActedOnAndTheMenuClosesWithTheBackdropFade) {
    open();
    press(NxKey::ESCAPE);
    EXPECT_EQ(menu->state, "exiting");
    EXPECT_EQ(onDisk("upBind"), rt::Dynamic("W")) << "leaving saves";
    // These keys would move the selection and start a wait in an open menu. While it is exiting
    // they change neither the row nor the state.
    press(NxKey::DOWN);
    press(NxKey::ENTER);
    EXPECT_EQ(menu->curSelected, 0);
    EXPECT_EQ(menu->state, "exiting");
    // 1.1 s of 120 steps a second from the ESCAPE step: 6 steps so far.
    frames(125);
    // 6 + 125 = 131 steps are about 1.092 s, one short of the 132 that make 1.1 s. The three below
    // bring it to 134 steps, about 1.117 s, past the end of the fade.
    EXPECT_FALSE(closed()) << "still fading at 1.09 s";
    frames(3);
    EXPECT_TRUE(closed());
}

namespace {

// Every key (or button) of player one's controls with the actions it presses; the play
// screen's and the volume tray's own keys count as actions of their own, and confirming, going
// back and pausing as one (Enter both confirms and pauses).
std::map<Int, std::set<std::string>> actionsByKey(const Controls& controls, NxInputDevice device) {
    // Names are kept in a set, so a key bound to several actions of one name counts once: Enter on
    // accept and on pause gives just "menu". LEFT on SEVEN would give "left" and "chart editor",
    // two names and so a clash.
    std::map<Int, std::set<std::string>> byKey;
    const std::pair<const Ref<NxActionDigital>*, const char*> actions[] = {
        {&controls._left, "left"},   {&controls._down, "down"},   {&controls._up, "up"},
        {&controls._right, "right"}, {&controls._reset, "reset"}, {&controls._accept, "menu"},
        {&controls._back, "menu"},   {&controls._pause, "menu"},
    };
    for (const auto& [action, name] : actions)
        for (const auto& input : *(*action)->inputs)
            if (input->device == device) byKey[input->inputID].insert(name);
    // These keys are not among the actions listed above, so they are added by hand. They are
    // keyboard keys, and adding them for a gamepad would mix their numbers with button numbers.
    if (device == NxInputDevice::KEYBOARD)
        for (const auto& [key, name] : {std::pair<Int, const char*>{NxKey::R, "give up"},
                                        {NxKey::SEVEN, "chart editor"},
                                        {NxKey::NINE, "icon"},
                                        {NxKey::ONE, "hud"},
                                        {NxKey::ZERO, "volume"},
                                        {NxKey::MINUS, "volume"},
                                        {NxKey::PLUS, "volume"}})
            byKey[key].insert(name);
    return byKey;
}

// Checks the whole map without stopping at the first clash, and names the actions that share a key
// in each message.
void expectOneActionAKey(const Controls& controls, NxInputDevice device) {
    for (const auto& [key, actions] : actionsByKey(controls, device)) {
        std::string names;
        for (const std::string& name : actions)
            names += " " + name;
        EXPECT_EQ(actions.size(), 1u) << "key " << key << " presses" << names;
    }
}

} // namespace

// Stores an older version wrote and keys the game keeps: whatever the run, every key and
// button presses one action once the menu has saved, and the menu showed what it saved.
TEST_F(KeyBindMenuTest, EveryKeyPressesOneAction) {
    using Fixture = KeyBindMenuTest;
    struct Case {
        const char* name;
        std::function<void(Fixture&)> before;
        std::function<void(Fixture&)> script; // ends in the select state
        const char* helpEnd;                  // the last line of the help text, or null
    };
    const auto oldStore = [](Fixture& f) {
        // LEFT has no entry and DOWN sits on A, LEFT's default. Filling the gap with the default
        // alone would put both directions on A.
        f.settings().data().asRecord().remove("leftBind");
        f.settings().data().set("downBind", "A");
    };
    const auto none = [](Fixture&) {};
    // Both are needed before the menu opens: the mode picks the gamepad rows, and without a pad no
    // wait starts there.
    const auto pad = [](Fixture& f) {
        f.pads.connect(1, "pad");
        KeyBinds::gamepad = true;
    };
    const Case cases[] = {
        {"an old store opened and left", oldStore, none, nullptr},
        {"an old store, LEFT rebound to W", oldStore,
         [](Fixture& f) {
             // W belongs to UP, so this adds a taken key to the clash already in the store. The
             // case does not say which keys the other rows end on, just that no key is shared.
             f.press(NxKey::ENTER);
             f.press(NxKey::W);
         },
         nullptr},
        {"LEFT bound to the up arrow", none,
         [](Fixture& f) {
             // In a waiting row the arrow is an answer, not a move. It is refused because the
             // arrows stay bound to their own directions beside the chosen keys.
             f.press(NxKey::ENTER);
             f.press(NxKey::UP);
         },
         "UP is kept for the UP notes!"},
        {"DOWN bound to its own arrow", none,
         [](Fixture& f) {
             // The first DOWN moves to the row and the last one answers the wait. Even a
             // direction's own arrow is refused, since it presses that direction already.
             f.press(NxKey::DOWN);
             f.press(NxKey::ENTER);
             f.press(NxKey::DOWN);
         },
         "DOWN is kept for the DOWN notes!"},
        {"LEFT bound to the reset key", none,
         [](Fixture& f) {
             // K is the fixture's kill key; taking it for LEFT would make one key both a note and
             // the reset.
             f.press(NxKey::ENTER);
             f.press(NxKey::K);
         },
         "K is kept for reset!"},
        {"LEFT bound to the chart editor's key", none,
         [](Fixture& f) {
             f.press(NxKey::ENTER);
             f.press(NxKey::SEVEN);
         },
         "SEVEN is kept for the chart editor!"},
        {"an old store with the pad's LEFT on DOWN's button",
         [](Fixture& f) {
             // The same gap and clash as the old keyboard store, on the buttons: LEFT has no entry
             // and DOWN holds LEFT's default.
             f.settings().data().asRecord().remove("gpleftBind");
             f.settings().data().set("gpdownBind", "DPAD_LEFT");
         },
         none, nullptr},
        {"the pad's LEFT bound to its confirm button", pad,
         [](Fixture& f) {
             f.frames(10);
             f.pressButton(1, Button::Start);
             f.pressButton(1, Button::A);
         },
         "A is kept for confirming!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        afresh(c.before);
        c.script(*this);
        // A script that left a row waiting would turn the ESCAPE below into a cancelled wait, and
        // the menu would not save.
        EXPECT_EQ(menu->state, "select");
        if (c.helpEnd) {
            EXPECT_TRUE(menu->infoText->text.ends_with(c.helpEnd)) << menu->infoText->text;
        }
        // Copied before ESCAPE, so that the file is compared with what the player last saw and not
        // with what saving may have left in the lists.
        const std::vector<KeyBindMenu::Binding> shownKeys = menu->keys, shownButtons = menu->gpKeys;
        press(NxKey::ESCAPE);
        // In the order of the menu's lists, left, down, up, right, because the loop uses one index
        // for the name and the key.
        const char* const keyNames[] = {"leftBind", "downBind", "upBind", "rightBind"};
        const char* const buttonNames[] = {"gpleftBind", "gpdownBind", "gpupBind", "gprightBind"};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(onDisk(keyNames[i]), rt::Dynamic(shownKeys[i].value_or("null"))) << keyNames[i];
            EXPECT_EQ(onDisk(buttonNames[i]), rt::Dynamic(shownButtons[i].value_or("null")))
                << buttonNames[i];
        }
        // Checked after ESCAPE, since it is the save that brings the controls in line with the
        // store; before it they may still hold earlier bindings.
        expectOneActionAKey(*PlayerSettings::player1->controls, NxInputDevice::KEYBOARD);
        expectOneActionAKey(*PlayerSettings::player1->controls, NxInputDevice::GAMEPAD);
    }
}
