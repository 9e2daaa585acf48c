// The keyboard through scripted key events of the headless application: code corrections,
// the per-step states, the key lists' ANY and NONE, prevention, reset and destroy.

#include <gtest/gtest.h>

#include "../InputHarness.h"
#include "nexus/input/keyboard/NxKeyboard.h"
#include "platform/app/KeyMap.h"
#include "platform/display/KeyboardEvent.h"

namespace {

// A key as a platform may report it: any character code with any key code.
void rawKeyDown(InputHarness& h, int charCode, int keyCode) {
    app::KeyInfo key;
    key.charCode = charCode;
    key.keyCode = keyCode;
    // The key is captured by value because the event is delivered in a later step, after this
    // function has returned.
    h.headless.schedule(h.next(), [key](app::EventSink& sink) { sink.onKeyDown(key); });
}

// The codes keep the order of getIsDown, so comparing them with a vector checks the order too.
std::vector<Int> downCodes() {
    std::vector<Int> codes;
    const auto down = NxG::keys->getIsDown();
    for (const Ref<NxInput>& input : *down)
        codes.push_back(input->ID);
    return codes;
}

} // namespace

// The correction depends on the pair of codes, not on the key code alone: 38 is ONE with character
// 49 but UP with character 0. An empty list means the event presses nothing, as for key code 69
// without a character.
TEST(NxKeyboard, CorrectsPlatformCodesByCharacterAndKeyCode) {
    const struct {
        int charCode, keyCode;
        std::vector<Int> pressed;
    } cases[] = {
        {49, 38, {NxKey::ONE}},
        {0, 38, {NxKey::UP}},
        {0, 69, {}},
        {101, 69, {NxKey::E}},
        {0, 80, {NxKey::F1}},
        {0, 90, {NxKey::F11}},
        {48, 64, {NxKey::NUMPADZERO}},
        {123, 222, {NxKey::LBRACKET}},
        {0, 266, {NxKey::DELETE}},
        {0, 111, {}}, // a code the keyboard does not track
        {0, 123, {NxKey::F12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.charCode) + "_" + std::to_string(c.keyCode));
        // No key is released in these cases, so each needs a harness of its own; otherwise keys
        // held from earlier rows would show up in downCodes.
        InputHarness h;
        rawKeyDown(h, c.charCode, c.keyCode);
        h.steps(1);
        EXPECT_EQ(downCodes(), c.pressed);
    }
}

// The table sends charCode 0 with the key codes of A, C, E, I and P to Z elsewhere. The key
// table never reports charCode 0 for a letter, so typed letters always reach their own key.
TEST(NxKeyboard, LettersNeverMeetTheCharCodeZeroCorrections) {
    // This keyboard serves only to inspect the correction table, whose keys have the form
    // "charCode_keyCode". It is destroyed before the harnesses below are made.
    auto keyboard = make<NxKeyboard>();
    std::vector<Int> corrected;
    for (Int letter = NxKey::A; letter <= NxKey::Z; ++letter)
        if (keyboard->_nativeCorrection.contains("0_" + std::to_string(letter))) corrected.push_back(letter);
    // Pins which letters have an entry for charCode 0. If the table changes, this list must change
    // with it.
    std::vector<Int> pinned = {NxKey::A, NxKey::C, NxKey::E, NxKey::I};
    for (Int letter = NxKey::P; letter <= NxKey::Z; ++letter)
        pinned.push_back(letter);
    EXPECT_EQ(corrected, pinned);
    keyboard->destroy();

    const app::KeyModifiers modifiers[] = {
        {}, {.ctrl = true}, {.shift = true}, {.shift = true, .ctrl = true}, {.ctrl = true, .capsLock = true}};
    for (const auto& mods : modifiers) {
        InputHarness h;
        for (Int letter = NxKey::A; letter <= NxKey::Z; ++letter) {
            // This is the condition that keeps letters clear of the table: a C with charCode 0
            // would match "0_67" and be corrected to something else.
            EXPECT_NE(app::keyFromCode(letter, mods)->charCode, 0) << letter;
            h.headless.keyDown(h.next(), letter, mods);
        }
        h.steps(1);
        // 26 keys down after a single step means that no letter was lost or merged into another,
        // whatever the modifiers.
        EXPECT_EQ(NxG::keys->getIsDown()->size(), 26u) << "ctrl " << mods.ctrl << " shift " << mods.shift;
        for (Int letter = NxKey::A; letter <= NxKey::Z; ++letter)
            EXPECT_TRUE(NxG::keys->checkStatus(letter, NxInputState::JUST_PRESSED)) << letter;
    }
}

TEST(NxKeyboard, AKeyIsJustPressedInTheNextStepOnly) {
    InputHarness h;
    h.steps(1);
    h.headless.keyDown(h.next(), NxKey::ENTER);
    // The callback is sampled once per step, so the vector shows the state step by step: just
    // pressed in the first, merely pressed afterwards.
    EXPECT_EQ(h.steps(3, [] { return NxG::keys->justPressed->get_ENTER(); }),
              (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(NxG::keys->pressed->get_ENTER());
    EXPECT_EQ(rt::Reflect::getProperty(Ref<rt::Object>(NxG::keys->pressed), "ENTER"), rt::Dynamic(true))
        << "reachable by name";

    h.headless.keyUp(h.next(), NxKey::ENTER);
    EXPECT_EQ(h.steps(2, [] { return NxG::keys->justReleased->get_ENTER(); }),
              (std::vector<bool>{true, false}));
    EXPECT_FALSE(NxG::keys->pressed->get_ENTER());
}

// ANY holds when at least one key is in the asked state, NONE when no key is. NONE therefore
// depends on the state: with nothing held it is true for pressed and false for released.
TEST(NxKeyboard, AnyAndNoneAskEveryKey) {
    InputHarness h;
    h.steps(1);
    auto& keys = *NxG::keys;
    const auto noneOnly = rt::newArray<Int>({NxKey::NONE});
    EXPECT_TRUE(keys.pressed->get_NONE());
    EXPECT_FALSE(keys.released->get_NONE()) << "every key is released";
    EXPECT_TRUE(keys.checkKeyArrayState(noneOnly, NxInputState::PRESSED));
    // A null or empty array gives false even though every key is released at this point, so it
    // does not count as asking for ANY.
    EXPECT_FALSE(keys.checkKeyArrayState(nullptr, NxInputState::RELEASED));
    EXPECT_FALSE(keys.checkKeyArrayState(rt::newArray<Int>(), NxInputState::RELEASED));

    h.headless.keyDown(h.next(), NxKey::SPACE);
    h.steps(1);
    EXPECT_FALSE(keys.pressed->get_NONE());
    EXPECT_FALSE(keys.checkKeyArrayState(noneOnly, NxInputState::PRESSED));
    // A is up, but ANY in the same array matches because SPACE was just pressed.
    EXPECT_TRUE(
        keys.checkKeyArrayState(rt::newArray<Int>({NxKey::A, NxKey::ANY}), NxInputState::JUST_PRESSED));
    EXPECT_EQ(keys.checkStatus(NxKey::ANY, NxInputState::PRESSED), keys.pressed->get_ANY());
    EXPECT_TRUE(keys.checkStatus(NxKey::ANY, NxInputState::PRESSED));
    // 7 is not one of the states. NONE is false here as well, so it is not simply the opposite of
    // ANY.
    EXPECT_FALSE(keys.checkStatus(NxKey::ANY, static_cast<NxInputState>(7)));
    EXPECT_FALSE(keys.checkStatus(NxKey::NONE, static_cast<NxInputState>(7)));
    EXPECT_FALSE(keys.checkStatus(111, NxInputState::RELEASED)) << "an untracked code is never in a state";

    // ANY is a query code and not a key, so it is skipped; that leaves 93 of the 94 names to hold
    // down.
    for (const auto& [name, code] : NxKey::names())
        if (code != NxKey::ANY) h.headless.keyDown(h.next(), code);
    h.steps(1);
    EXPECT_EQ(keys.getIsDown()->size(), 93u);
    EXPECT_TRUE(keys.released->get_NONE()) << "every key is down";
}

// B goes down before A, yet A is listed first: the order is that in which the keyboard created its
// keys, not that of the presses.
TEST(NxKeyboard, IsDownListsHeldKeysInCreationOrder) {
    InputHarness h;
    h.steps(1);
    EXPECT_TRUE(NxG::keys->getIsDown()->empty());
    h.headless.keyDown(h.next(), NxKey::B);
    h.headless.keyDown(h.next(), NxKey::A);
    h.steps(1);
    EXPECT_EQ(downCodes(), (std::vector<Int>{NxKey::A, NxKey::B}));
}

TEST(NxKeyboard, WhileDisabledEventsChangeNothingButPreventionStillStops) {
    InputHarness h;
    h.steps(1);
    // Disabling stops the recording of keys but not the prevention, which is why ENTER is kept
    // from the listener while SPACE gets through.
    NxG::keys->enabled = false;
    NxG::keys->preventDefaultKeys->push_back(NxKey::ENTER);
    std::vector<int> reached;
    // Added after the keyboard's own listener, so it sees just the events the keyboard lets pass.
    h.stage->addEventListener(display::KeyboardEvent::KEY_DOWN, [&](display::Event& e) {
        reached.push_back(static_cast<display::KeyboardEvent&>(e).keyCode);
    });
    h.headless.keyDown(h.next(), NxKey::ENTER);
    h.headless.keyDown(h.next(), NxKey::SPACE);
    h.steps(1);
    EXPECT_TRUE(NxG::keys->getIsDown()->empty());
    EXPECT_EQ(reached, std::vector<int>{NxKey::SPACE}) << "ENTER is stopped before the later listener";

    NxG::keys->preventDefaultKeys = nullptr; // prevention off
    NxG::keys->enabled = true;
    // ENTER never went up, but its first down was not recorded while the keyboard was off, so this
    // one counts as a press.
    h.headless.keyDown(h.next(), NxKey::ENTER);
    h.steps(1);
    EXPECT_EQ(reached, (std::vector<int>{NxKey::SPACE, NxKey::ENTER}));
    EXPECT_TRUE(NxG::keys->pressed->get_ENTER());
}

TEST(NxKeyboard, ResetReleasesHeldKeysForOneJustReleasedStep) {
    InputHarness h;
    h.headless.keyDown(h.next(), NxKey::LEFT);
    // The second step takes LEFT past just pressed, so the reset acts on a key that is plainly
    // held.
    h.steps(2);
    NxG::keys->reset();
    // The release shows in the first step after the reset and lasts for that step alone, as with a
    // real key up.
    EXPECT_EQ(h.steps(3, [] { return NxG::keys->justReleased->get_LEFT(); }),
              (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(NxG::keys->released->get_LEFT());
}

TEST(NxKeyboard, ADestroyedKeyboardLeavesTheStage) {
    InputHarness h;
    // A second keyboard beside NxG::keys, so destroying it leaves the harness's own in place.
    auto keyboard = make<NxKeyboard>();
    keyboard->preventDefaultKeys->push_back(NxKey::ENTER);
    // A listener is identified by object and method. Both are named through NxKeyManager, where
    // the handlers are reached, so that the key equals the registered one.
    const auto downKey =
        display::ListenerKey::of(static_cast<NxKeyManager*>(keyboard.get()), &NxKeyManager::onKeyDown);
    const auto upKey =
        display::ListenerKey::of(static_cast<NxKeyManager*>(keyboard.get()), &NxKeyManager::onKeyUp);
    // Without this check a key that matched nothing would let the expectations after destroy pass
    // for no reason.
    ASSERT_TRUE(h.stage->hasListener(display::KeyboardEvent::KEY_DOWN, downKey));
    keyboard->destroy();
    EXPECT_FALSE(h.stage->hasListener(display::KeyboardEvent::KEY_DOWN, downKey));
    EXPECT_FALSE(h.stage->hasListener(display::KeyboardEvent::KEY_UP, upKey));

    int reached = 0;
    h.stage->addEventListener(display::KeyboardEvent::KEY_DOWN, [&](display::Event&) { ++reached; });
    // ENTER is on the destroyed keyboard's prevention list, so a listener left behind would stop
    // the event and reached would stay 0.
    h.headless.keyDown(h.next(), NxKey::ENTER);
    h.steps(1);
    EXPECT_EQ(reached, 1);
    EXPECT_FALSE(keyboard->checkStatus(NxKey::ENTER, NxInputState::PRESSED));
}

// A reset (a screen switch) lets go of a held key, but the key is still down: its repeats are no
// new press, for the key lists and for the stage's later listeners, until the key goes up and down
// again, however many resets come first. Its up ends the wait, even while the keyboard is off; a
// focus loss does not.
TEST(NxKeyboard, AKeyHeldThroughAResetIsNoPressUntilItGoesUpAndDownAgain) {
    enum class End { Up, UpWhileOff };
    for (End end : {End::Up, End::UpWhileOff}) {
        SCOPED_TRACE(static_cast<int>(end));
        InputHarness h;
        int reached = 0;
        h.stage->addEventListener(display::KeyboardEvent::KEY_DOWN, [&](display::Event&) { ++reached; });
        h.headless.keyDown(h.next(), NxKey::LEFT);
        h.steps(2);
        ASSERT_TRUE(NxG::keys->pressed->get_LEFT());
        NxG::keys->reset();
        h.steps(1);
        // By now LEFT is already released in the key lists, so this reset must not forget that the
        // key itself is still down.
        NxG::keys->reset(); // a second switch (a loading screen's) before the key goes up
        // The first, genuine press was counted too; from here on the count covers repeats and the
        // final press.
        reached = 0;
        std::vector<bool> pressed;
        for (int i = 0; i < 3; ++i) { // the system's repeats
            h.headless.keyDown(h.next(), NxKey::LEFT);
            for (bool p : h.steps(2, [] { return NxG::keys->pressed->get_LEFT(); }))
                pressed.push_back(p);
        }
        // Three repeats sampled over two steps each give the six values.
        EXPECT_EQ(pressed, std::vector<bool>(6, false)) << "a repeat after the reset";
        EXPECT_EQ(reached, 0) << "a repeat reached a later listener";

        switch (end) {
        case End::Up:
            h.headless.keyUp(h.next(), NxKey::LEFT);
            break;
        case End::UpWhileOff:
            NxG::keys->enabled = false;
            h.headless.keyUp(h.next(), NxKey::LEFT);
            // The key up has to be delivered while the keyboard is still off, so a step is needed
            // before it is enabled again.
            h.steps(1);
            NxG::keys->enabled = true;
            break;
        }
        // Delivers the key up in the first case, so that the next down begins a new press.
        h.steps(1);
        h.headless.keyDown(h.next(), NxKey::LEFT);
        EXPECT_EQ(h.steps(2, [] { return NxG::keys->justPressed->get_LEFT(); }),
                  (std::vector<bool>{true, false}));
        // The new press reaches the later listener again, so the repeats were held back just until
        // the key went up.
        EXPECT_EQ(reached, 1);
    }
}

// A key that was up at the reset waits for nothing: its next down is a press.
TEST(NxKeyboard, AKeyUpAtAResetIsPressedByItsNextDown) {
    InputHarness h;
    h.headless.keyDown(h.next(), NxKey::LEFT);
    // Scheduled after the down, so the key is pressed and released in order; the three steps then
    // leave it up before the reset.
    h.headless.keyUp(h.next() + 1, NxKey::LEFT);
    h.steps(3);
    NxG::keys->reset();
    // The counterpart of the test above: without a key held at the reset, this down must be taken
    // at once and not mistaken for a repeat.
    h.headless.keyDown(h.next(), NxKey::LEFT);
    EXPECT_EQ(h.steps(2, [] { return NxG::keys->justPressed->get_LEFT(); }),
              (std::vector<bool>{true, false}));
}
