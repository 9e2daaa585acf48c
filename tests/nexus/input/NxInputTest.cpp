/*
 * Drives single NxInput objects by hand, with no game around them. A press or release stores the
 * old current in last and picks an edge or a held form; update then ages an edge only when last
 * already equals current, so a new edge outlives one update. The keyDown and releaseTap sequences
 * cover repeats and taps that arrive between two updates, where no press may be lost. The last
 * test covers the queries that read the result.
 */
#include <gtest/gtest.h>

#include <vector>

#include "nexus/input/NxInput.h"

using S = NxInputState;

TEST(NxInput, TransitionsByOperationAndState) {
    enum class Op { Press, Release, UpdateSame, UpdateDifferent, Reset };
    struct Case {
        S before;
        Op op;
        S current, last;
    };
    // "Same" updates start with last == current; "different" ones with last = RELEASED
    // (PRESSED for RELEASED before).
    const Case cases[] = {
        {S::RELEASED, Op::Press, S::JUST_PRESSED, S::RELEASED},
        {S::JUST_PRESSED, Op::Press, S::PRESSED, S::JUST_PRESSED},
        {S::PRESSED, Op::Press, S::PRESSED, S::PRESSED},
        {S::JUST_RELEASED, Op::Press, S::JUST_PRESSED, S::JUST_RELEASED},
        {S::RELEASED, Op::Release, S::RELEASED, S::RELEASED},
        {S::JUST_PRESSED, Op::Release, S::JUST_RELEASED, S::JUST_PRESSED},
        {S::PRESSED, Op::Release, S::JUST_RELEASED, S::PRESSED},
        {S::JUST_RELEASED, Op::Release, S::RELEASED, S::JUST_RELEASED},
        {S::RELEASED, Op::UpdateSame, S::RELEASED, S::RELEASED},
        {S::JUST_PRESSED, Op::UpdateSame, S::PRESSED, S::PRESSED},
        {S::PRESSED, Op::UpdateSame, S::PRESSED, S::PRESSED},
        {S::JUST_RELEASED, Op::UpdateSame, S::RELEASED, S::RELEASED},
        {S::RELEASED, Op::UpdateDifferent, S::RELEASED, S::RELEASED},
        {S::JUST_PRESSED, Op::UpdateDifferent, S::JUST_PRESSED, S::JUST_PRESSED},
        {S::PRESSED, Op::UpdateDifferent, S::PRESSED, S::PRESSED},
        {S::JUST_RELEASED, Op::UpdateDifferent, S::JUST_RELEASED, S::JUST_RELEASED},
        {S::PRESSED, Op::Reset, S::RELEASED, S::RELEASED},
        {S::JUST_RELEASED, Op::Reset, S::RELEASED, S::RELEASED},
    };
    for (const Case& c : cases) {
        auto input = make<NxInput>(7);
        input->current = c.before;
        input->last = c.before;
        // With last also JUST_PRESSED, a JUST_PRESSED input ages to PRESSED; with last RELEASED it
        // stays JUST_PRESSED and only last catches up. A row that starts RELEASED needs PRESSED
        // here, or the two would be equal.
        if (c.op == Op::UpdateDifferent) input->last = c.before == S::RELEASED ? S::PRESSED : S::RELEASED;
        switch (c.op) {
        case Op::Press:
            input->press();
            break;
        case Op::Release:
            input->release();
            break;
        case Op::UpdateSame:
        case Op::UpdateDifferent:
            input->update();
            break;
        case Op::Reset:
            input->reset();
            break;
        }
        // Works only while c is a reference into cases: the distance between the addresses is the
        // index, so the third case reports row 2.
        const int row = static_cast<int>(&c - cases);
        EXPECT_EQ(input->current, c.current) << "row " << row;
        EXPECT_EQ(input->last, c.last) << "row " << row;
        EXPECT_EQ(input->ID, 7);
    }
}

TEST(NxInput, AKeyStrokeIsJustPressedForOneStepAndAPlainReleaseSkipsAnUnseenPress) {
    auto input = make<NxInput>();
    input->press();
    input->update(); // the step after the press still sees the edge
    EXPECT_TRUE(input->get_justPressed());
    input->update();
    EXPECT_FALSE(input->get_justPressed());
    EXPECT_TRUE(input->get_pressed());

    // The release turns JUST_PRESSED into JUST_RELEASED and leaves last at JUST_PRESSED. The
    // update finds the two different and keeps the release edge, so the step sees a release
    // without its press.
    auto tap = make<NxInput>();
    tap->press();
    tap->release(); // both before a step: a plain release (a touch's) hides the press
    tap->update();
    EXPECT_FALSE(tap->get_justPressed());
    EXPECT_TRUE(tap->get_justReleased());
}

// Key-downs as the system sends them while a key is held: the first update after the press
// shows it however many repeats came before, and no repeat makes a second edge.
TEST(NxInput, AKeyDownRepeatedBeforeTheFirstUpdateStaysThePress) {
    enum Op { Down, Up, Update };
    struct Case {
        const char* name;
        std::vector<Op> ops;
        std::vector<bool> justPressed; // after each update
    };
    // In the last case a second press comes while the first tap is still unseen: the three updates
    // show press, release and press again, hence true, false, true.
    const Case cases[] = {
        {"a repeat before the first update", {Down, Down, Update, Update}, {true, false}},
        {"repeats before and after",
         {Down, Down, Down, Update, Down, Update, Down, Update},
         {true, false, false}},
        {"a repeat after the press showed", {Down, Update, Down, Update}, {true, false}},
        {"a tap then a held press, repeated",
         {Down, Up, Down, Down, Update, Update, Update},
         {true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto input = make<NxInput>();
        std::vector<bool> seen;
        for (Op op : c.ops) {
            if (op == Down) input->keyDown();
            if (op == Up) input->releaseTap();
            if (op == Update) {
                input->update();
                // One reading per Update, so a case lists as many expected values as it has
                // Updates.
                seen.push_back(input->get_justPressed());
            }
        }
        EXPECT_EQ(seen, c.justPressed);
        // Each sequence ends with the key down, so the input must read as pressed after its last
        // update.
        EXPECT_TRUE(input->get_pressed());
    }
}

TEST(NxInput, HasStateIncludesTransientFormsAndNothingOutsideTheFourStates) {
    struct Case {
        S current;
        bool justReleased, released, pressed, justPressed;
    };
    // An edge also counts as its held form, but not the other way round: JUST_PRESSED answers to
    // PRESSED, while PRESSED does not answer to JUST_PRESSED.
    const Case cases[] = {{S::JUST_RELEASED, true, true, false, false},
                          {S::RELEASED, false, true, false, false},
                          {S::PRESSED, false, false, true, false},
                          {S::JUST_PRESSED, false, false, true, true}};
    for (const Case& c : cases) {
        auto input = make<NxInput>();
        input->current = c.current;
        EXPECT_EQ(input->hasState(S::JUST_RELEASED), c.justReleased);
        EXPECT_EQ(input->hasState(S::RELEASED), c.released);
        EXPECT_EQ(input->hasState(S::PRESSED), c.pressed);
        EXPECT_EQ(input->hasState(S::JUST_PRESSED), c.justPressed);
        EXPECT_FALSE(input->hasState(static_cast<S>(3)));
        EXPECT_FALSE(input->hasState(static_cast<S>(-2)));
    }
}
