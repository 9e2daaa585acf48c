// The numeric stepper: plus and minus within the range, the value setter, typed text read when
// the focus ends, and the value's display.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/ui/KitHarness.h"

namespace {

// The tests build the editor panels in a KitHarness, open tab 3, drive a stepper with clicks and
// keys, and compare three things: its value, the text in its field and the events gathered in
// KitState::events. The decimals test needs no screen and calls formatValue directly. Events pile
// up over a test, so reported() returns the whole history since the harness was built, not just
// the last step.
constexpr double PAGE_X = EditorPanels::BOX_X + 10, PAGE_Y = EditorPanels::BOX_PAGE_Y;
// song_speed at (10, 80) and song_bpm at (10, 65) on the Song page.
constexpr double SPEED_Y = PAGE_Y + 85, BPM_Y = PAGE_Y + 70;
// Offsets from the stepper's left edge, which is PAGE_X because both steppers sit at x = 10. The y
// values land 5 pixels below each stepper's top: 80 + 5 and 65 + 5.
constexpr double PLUS_X = PAGE_X + 43, MINUS_X = PAGE_X + 56, FIELD_X = PAGE_X + 10;

// Returns the reported values in order. An event from another widget or with another name fails
// the test but does not stop the loop.
std::vector<double> reported(const Ref<NxUINumericStepper>& stepper) {
    std::vector<double> values;
    for (const auto& event : KitState::events) {
        EXPECT_EQ(event.name, "change_numeric_stepper");
        EXPECT_EQ(event.sender, stepper.get());
        values.push_back(event.data.toFloat());
    }
    return values;
}

} // namespace

TEST_F(KitTest, PlusAndMinusStayInTheRangeAndReportOnlyChanges) {
    EditorPanels p;
    KitHarness h([&](KitState& s) { p.build(s); });
    p.box->set_selected_tab(3);
    // The handler reads the stepper, which holds the new value already.
    std::vector<double> seen;
    KitState::onEvent = [&](const std::string&) { seen.push_back(p.speed->value); };

    h.click(PLUS_X, SPEED_Y);
    EXPECT_DOUBLE_EQ(p.speed->value, 1.1);
    EXPECT_EQ(p.speed->text_field->get_text(), "1.1");
    EXPECT_EQ(seen, std::vector<double>{1.1});

    // 10 and 0.1 are the ends of the range, so a step outwards must leave the value and report
    // nothing.
    p.speed->set_value(10);
    h.click(PLUS_X, SPEED_Y);
    EXPECT_EQ(p.speed->value, 10);
    p.speed->set_value(0.1);
    h.click(MINUS_X, SPEED_Y);
    EXPECT_EQ(p.speed->value, 0.1);
    EXPECT_EQ(reported(p.speed), std::vector<double>{1.1}) << "no change, no report; setting calls nothing";

    p.speed->set_value(12);
    EXPECT_EQ(p.speed->value, 10);
    EXPECT_EQ(p.speed->text_field->get_text(), "10.0");
    // NaN compares false with both bounds, so an ordinary clamp would let it through; the old
    // value must stay.
    p.speed->set_value(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(p.speed->value, 10);
}

TEST_F(KitTest, TypedTextIsReadWhenTheFocusEnds) {
    struct Case {
        const char* typed;
        int endWith; // a key, or 0 for a click elsewhere
        double value;
        std::vector<double> reports;
    } cases[] = {
        {"150.7", keys::ENTER, 150.7, {150.7}},
        {"150.7", 0, 150.7, {150.7}},
        {"abc", keys::ENTER, 1, {}},
        {"99999", keys::ESCAPE, 5000, {5000}},
        {"12abc", keys::ENTER, 12, {12}},
        {"-4", keys::ENTER, 1, {}}, // clamped to the minimum, which it holds already
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EditorPanels p;
        KitHarness h([&](KitState& s) { p.build(s); });
        p.box->set_selected_tab(3);
        h.click(FIELD_X, BPM_Y);
        ASSERT_TRUE(p.bpm->text_field->hasFocus);
        // The field starts as "1.0" (value 1, one decimal), so three backspaces empty it.
        for (int i = 0; i < 3; ++i)
            h.key(keys::BACKSPACE);
        h.type(c.typed);
        EXPECT_TRUE(KitState::events.empty()) << "typing alone reports nothing";
        if (c.endWith) {
            h.key(c.endWith);
        } else {
            h.click(100, 600);
        }
        EXPECT_FALSE(p.bpm->text_field->hasFocus);
        EXPECT_DOUBLE_EQ(p.bpm->value, c.value);
        EXPECT_EQ(p.bpm->text_field->get_text(), NxUINumericStepper::formatValue(c.value, 1));
        // The focus has already ended, so this further click must not read or report the text
        // again.
        h.click(100, 600);
        EXPECT_EQ(reported(p.bpm), c.reports) << "reported once";
    }
}

TEST_F(KitTest, TheValueShowsWithItsDecimals) {
    struct Case {
        double value;
        int decimals;
        const char* shown;
    } cases[] = {{10, 1, "10.0"},         {150.75, 0, "151"},
                 {-0.04, 1, "0.0"},       {-0.06, 1, "-0.1"},
                 {6400, 2, "6400.00"},    {0.1 + 0.2, 10, "0.3000000000"},
                 {1, 99, "1.0000000000"}, {std::numeric_limits<double>::infinity(), 1, "Infinity"}};
    // The rows cover rounding (150.75 with 0 decimals gives "151"), no minus sign on a value that
    // rounds to zero (-0.04 gives "0.0"), and a request for 99 decimals cut to 10.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(NxUINumericStepper::formatValue(c.value, c.decimals), c.shown);
    }
}

// The typed "7" is still pending when the state is switched. Losing the focus this way must
// neither store it nor report it, unlike a click elsewhere.
TEST_F(KitTest, AStateGoingAwayReadsNoTypedNumber) {
    EditorPanels p;
    KitHarness h([&](KitState& s) { p.build(s); });
    p.box->set_selected_tab(3);
    h.click(FIELD_X, BPM_Y);
    h.type("7");
    KitState::onCreate = nullptr;
    NxG::switchState(make<KitState>());
    h.frames(3);
    EXPECT_FALSE(NxUIState::hasTextFocus());
    EXPECT_FALSE(h.application.textInputActive());
    EXPECT_TRUE(KitState::events.empty());
    EXPECT_EQ(p.bpm->value, 1);
}
