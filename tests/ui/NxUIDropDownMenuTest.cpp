// The drop-down menu: ids from the label maker, the label set from code, picks, an open list
// that takes the click over the widget under it, data replaced, and a long list that scrolls.

#include <gtest/gtest.h>

#include "nexus/text/NxText.h"
#include "tests/ui/KitHarness.h"

namespace {

// player1 at (10, 100) on the Assets page: its header, then rows of 16 pixels below it.
constexpr double MENU_X = EditorPanels::BOX_X + 20, HEADER_Y = EditorPanels::BOX_PAGE_Y + 110;
// The menu's top at 100 and a 20-pixel header put the first row at 120 on the page; the extra 8 is
// half a row. That makes ROW_Y 168 on the screen, and row n is hit at 168 + 16n.
constexpr double ROW_Y = EditorPanels::BOX_PAGE_Y + 120 + 8;

std::vector<std::string> labelsOf(const std::vector<NxUIStrIdLabel>& items, bool ids) {
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back(ids ? item.id : item.label);
    return out;
}

} // namespace

TEST_F(KitTest, LabelArraysTakeIndicesOrTextsAsIds) {
    // The repeated "bf" shows the difference between the modes: index ids stay distinct (0 and 2),
    // while text ids repeat.
    const std::vector<std::string> texts{"bf", "dad", "bf"};
    EXPECT_EQ(labelsOf(NxUIDropDownMenu::makeStrIdLabelArray(texts, true), true),
              (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(labelsOf(NxUIDropDownMenu::makeStrIdLabelArray(texts, false), true), texts);
    EXPECT_EQ(labelsOf(NxUIDropDownMenu::makeStrIdLabelArray(texts, true), false), texts);
    // An ArrayRef made without an array gives an empty list.
    EXPECT_TRUE(NxUIDropDownMenu::makeStrIdLabelArray(ArrayRef<std::string>(), true).empty());
}

TEST_F(KitTest, APickCallsBackItsIdOnceAndCodeCallsNothing) {
    EditorPanels p;
    KitHarness h([&](KitState& s) { p.build(s); });
    EXPECT_EQ(p.player1->selectedLabel, "bf");
    p.player1->set_selectedLabel("gf");
    EXPECT_EQ(p.player1->_headerText->text, "gf");
    p.player1->set_selectedLabel("pico");
    EXPECT_EQ(p.player1->_headerText->text, "pico") << "a label it does not hold shows all the same";
    // With no matching item the id becomes empty, so the header can show a label while no item is
    // selected.
    EXPECT_EQ(p.player1->selectedId, "");
    EXPECT_TRUE(p.log.empty());

    h.click(MENU_X, HEADER_Y);
    ASSERT_TRUE(p.player1->isOpen);
    EXPECT_EQ(p.player1->visibleRows(), 3);
    // The third row is hit at 168 + 32 = 200, and its index is the id "2".
    h.click(MENU_X, ROW_Y + 2 * NxUIDropDownMenu::ROW_HEIGHT);
    EXPECT_FALSE(p.player1->isOpen);
    EXPECT_EQ(p.log, (std::vector<std::string>{"picked 2"}));
    EXPECT_EQ(p.player1->selectedLabel, "gf");
    EXPECT_EQ(p.player1->selectedId, "2");
    // Idle frames follow so that a callback repeated after the pick would show up in the log.
    h.frames(3);
    EXPECT_EQ(p.log.size(), 1u);

    // The header closes an open list again, picking nothing; so does a click elsewhere.
    h.click(MENU_X, HEADER_Y);
    h.click(MENU_X, HEADER_Y);
    EXPECT_FALSE(p.player1->isOpen);
    h.click(MENU_X, HEADER_Y);
    // This point is left of both tab boxes, which start at x = 680, so the click lands on no
    // widget.
    h.click(100, 600);
    EXPECT_FALSE(p.player1->isOpen);
    EXPECT_EQ(p.log.size(), 1u);
}

TEST_F(KitTest, AnOpenListTakesTheClickFromTheWidgetUnderIt) {
    EditorPanels p;
    KitHarness h([&](KitState& s) { p.build(s); });
    // The box under the first row, added to the page before the menu.
    const double boxX = EditorPanels::BOX_X + 15, boxY = EditorPanels::BOX_PAGE_Y + 130;
    // The check box starts at y = 165 on the screen and the first row covers 160 to 176, so a
    // click at 170 hits whichever of the two takes it.
    h.click(boxX, boxY);
    EXPECT_TRUE(p.hitsounds->checked) << "a closed menu leaves the box its clicks";
    h.click(MENU_X, HEADER_Y);
    h.click(boxX, boxY);
    EXPECT_TRUE(p.hitsounds->checked);
    // A click that also reached the box would have unchecked it and sent a second event. The pick
    // itself is reported through the callback alone, not through the state's events.
    EXPECT_EQ(p.log, (std::vector<std::string>{"picked 0"}));
    EXPECT_EQ(KitState::events.size(), 1u) << "only the first click reached the box";
}

TEST_F(KitTest, SetDataReplacesTheItemsAndClosesAnOpenList) {
    EditorPanels p;
    KitHarness h([&](KitState& s) { p.build(s); });
    h.click(MENU_X, HEADER_Y);
    ASSERT_TRUE(p.player1->isOpen);
    // The list is open here on purpose: its rows belong to the old items. The selection falls to
    // the first new item without a callback, which the log shows below by holding only the later
    // pick.
    p.player1->setData(NxUIDropDownMenu::makeStrIdLabelArray({"mom", "spooky"}, true));
    EXPECT_FALSE(p.player1->isOpen);
    EXPECT_EQ(p.player1->selectedLabel, "mom");
    h.click(MENU_X, HEADER_Y);
    EXPECT_EQ(p.player1->visibleRows(), 2);
    EXPECT_EQ(p.player1->_rowTexts[1]->text, "spooky");
    h.click(MENU_X, ROW_Y + NxUIDropDownMenu::ROW_HEIGHT);
    EXPECT_EQ(p.log, (std::vector<std::string>{"picked 1"}));
    EXPECT_EQ(p.player1->selectedLabel, "spooky");

    p.player1->setData({});
    h.click(MENU_X, HEADER_Y);
    EXPECT_FALSE(p.player1->isOpen) << "nothing to list";
}

TEST_F(KitTest, AListLongerThanTheRoomBelowScrollsWithTheWheel) {
    Ref<NxUIDropDownMenu> menu;
    std::vector<std::string> picks;
    KitHarness h([&](KitState& s) {
        std::vector<std::string> names;
        for (int i = 0; i < 10; ++i)
            names.push_back("item " + std::to_string(i));
        // 50 pixels below the header: three rows of 16.
        menu = make<NxUIDropDownMenu>(100, 650, NxUIDropDownMenu::makeStrIdLabelArray(names, true),
                                      [&](const std::string& id) { picks.push_back(id); });
        s.add(menu);
    });
    h.click(110, 660);
    // The header ends at 670, and 50 pixels of room hold three whole rows of 16, 48 in all.
    ASSERT_EQ(menu->visibleRows(), 3);
    h.wheel(110, 690, -1);
    h.wheel(110, 690, -1);
    // One wheel step of -1 moves the list by one row.
    EXPECT_EQ(menu->scrollIndex, 2);
    EXPECT_EQ(menu->_rowTexts[0]->text, "item 2");
    for (int i = 0; i < 20; ++i)
        h.wheel(110, 690, -1);
    // Ten items less three visible rows gives 7 as the highest index. The surplus steps are not
    // stored, so a single step back goes straight to 6.
    EXPECT_EQ(menu->scrollIndex, 7) << "the last rows fill the list";
    h.wheel(110, 690, 1);
    EXPECT_EQ(menu->scrollIndex, 6);
    // The second row covers 686 to 702, so y = 688 hits it; with the list scrolled to 6 it shows
    // item 7.
    h.click(110, 672 + 16);
    EXPECT_EQ(picks, std::vector<std::string>{"7"});
}

TEST_F(KitTest, APickMayDestroyItsMenu) {
    EditorPanels p;
    KitHarness h([&](KitState& s) { p.build(s); });
    WeakRef<NxUIDropDownMenu> watch = p.player1;
    // The callback drops the test's reference to the menu that is running it, so the click
    // handling must keep the menu alive until the callback returns and let it go afterwards.
    p.player1->callback = [&](const std::string&) {
        p.assets->remove(p.player1, true);
        p.player1->destroy();
        p.player1 = nullptr;
    };
    h.click(MENU_X, HEADER_Y);
    h.click(MENU_X, ROW_Y);
    EXPECT_TRUE(watch.expired());
    // Later frames must run without reaching for the menu that is gone.
    h.frames(2);
}
