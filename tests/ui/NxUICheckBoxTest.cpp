// The check box: a click toggles it, runs its own action, then reports to the state; code that
// sets it calls nothing; an action may take the box away.

#include <gtest/gtest.h>

#include "nexus/text/NxText.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Lib.h"
#include "platform/display/Stage.h"
#include "tests/platform/display/GLContext.h"
#include "tests/ui/KitHarness.h"

namespace {
constexpr double VOICES_X = EditorPanels::BOX_X + 15, VOICES_Y = EditorPanels::BOX_PAGE_Y + 30;
}

TEST_F(KitTest, AClickTogglesTheBoxRunsItsActionThenReportsIt) {
    EditorPanels p;
    KitHarness h([&](KitState& s) { p.build(s); });
    p.box->set_selected_tab(3);
    KitState::onEvent = [&](const std::string&) { p.log.push_back("event"); };
    h.click(VOICES_X, VOICES_Y);
    ASSERT_EQ(KitState::events.size(), 1u);
    const KitEvent& event = KitState::events[0];
    EXPECT_EQ(event.name, "click_check_box");
    EXPECT_EQ(event.sender, p.voices.get());
    EXPECT_EQ(p.log, (std::vector<std::string>{"voices checked", "event"}));
    EXPECT_EQ(p.voices->getLabel()->text, "Has voice track");

    // The label is part of the box.
    h.click(VOICES_X + 60, VOICES_Y);
    EXPECT_FALSE(p.voices->checked);
    EXPECT_EQ(KitState::events.size(), 2u);
    h.click(VOICES_X + 200, VOICES_Y);
    EXPECT_EQ(KitState::events.size(), 2u) << "right of the label";

    p.voices->set_visible(false);
    h.click(VOICES_X, VOICES_Y);
    EXPECT_EQ(KitState::events.size(), 2u) << "a hidden box takes no clicks";
    p.voices->set_visible(true);

    p.voices->set_checked(true);
    h.frames(2);
    EXPECT_TRUE(p.voices->mark->visible);
    EXPECT_EQ(KitState::events.size(), 2u);
    EXPECT_EQ(p.log.size(), 4u);
}

TEST_F(KitTest, AClickActionMayDestroyItsBox) {
    EditorPanels p;
    KitHarness h([&](KitState& s) { p.build(s); });
    p.box->set_selected_tab(3);
    WeakRef<NxUICheckBox> watch = p.voices;
    p.voices->callback = [&] {
        p.song->remove(p.voices, true);
        p.voices->destroy();
        p.voices = nullptr;
    };
    h.click(VOICES_X, VOICES_Y);
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(KitState::events.empty()) << "a destroyed box reports nothing";
}

// What the player sees: the middle of the box is dark while checked and light while not,
// after clicks, after code set it while its page was hidden, and after the page shows again.
TEST_F(KitTest, TheBoxShowsItsState) {
    EditorPanels p;
    KitHarness h([&](KitState& s) { p.build(s); });
    ASSERT_TRUE(glReady());
    display::Stage* stage = display::Lib::current()->get_stage();
    ASSERT_NE(stage, nullptr);
    const int midX = int(EditorPanels::BOX_X + 10 + NxUICheckBox::BOX_SIZE / 2),
              midY = int(EditorPanels::BOX_PAGE_Y + 25 + NxUICheckBox::BOX_SIZE / 2);
    auto ticked = [&] {
        auto shot = stage->renderToBitmapData();
        const uint32_t pixel = shot->getPixel(midX, midY);
        stage->releaseGraphics();
        return pixel == 0x000000u;
    };
    auto shownWith = [&](Bool checked) {
        h.frames();
        return ticked() == checked;
    };
    p.box->set_selected_tab(3);
    h.frames();
    EXPECT_TRUE(shownWith(false)) << "a new box is unchecked";
    h.click(VOICES_X, VOICES_Y);
    EXPECT_TRUE(p.voices->checked);
    EXPECT_TRUE(shownWith(true));
    h.click(VOICES_X, VOICES_Y);
    EXPECT_TRUE(shownWith(false));

    p.box->set_selected_tab(0);
    p.voices->set_checked(true);
    p.box->set_selected_tab(3);
    EXPECT_TRUE(shownWith(true)) << "set while hidden";
    p.box->set_selected_tab(0);
    p.voices->set_checked(false);
    p.box->set_selected_tab(3);
    EXPECT_TRUE(shownWith(false)) << "cleared while hidden";
}
