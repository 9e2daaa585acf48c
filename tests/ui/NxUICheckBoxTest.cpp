// The check box: a click toggles it, runs its own action, then reports to the state; code that
// sets it calls nothing; an action may take the box away.

#include <gtest/gtest.h>

#include "nexus/text/NxText.h"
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
