// The tab menu: tab order by name, the page shown first, clicks on tabs and the selected tab
// set from code, and hit tests that stay on the screen under a scrolled camera.

#include <gtest/gtest.h>

#include "nexus/NxCamera.h"
#include "nexus/text/NxText.h"
#include "tests/ui/KitHarness.h"

namespace {

std::vector<std::string> tabNames(const NxUITabMenu& menu) {
    std::vector<std::string> names;
    for (const auto& tab : menu.tabs)
        names.push_back(tab.name);
    return names;
}

std::string shownPage(const NxUITabMenu& menu) {
    std::string shown;
    for (const auto& page : menu._pages)
        if (page->visible && page->active) shown += (shown.empty() ? "" : "+") + page->name;
    return shown;
}

} // namespace

TEST_F(KitTest, TabsReadByNameAndEachBoxOpensOnItsFirstTab) {
    EditorPanels p;
    KitHarness h([&](KitState& s) { p.build(s); });
    EXPECT_EQ(tabNames(*p.box), (std::vector<std::string>{"Assets", "Note", "Section", "Song"}));
    EXPECT_EQ(tabNames(*p.options), (std::vector<std::string>{"Events", "Options"}));
    EXPECT_EQ(p.box->_tabTexts[3]->text, "Song Data");
    // Stretched over the 300-pixel box, left to right.
    EXPECT_EQ(p.box->_tabBacks[1]->x, EditorPanels::BOX_X + 75);
    EXPECT_EQ(p.box->selected_tab, 0);
    EXPECT_EQ(shownPage(*p.box), "Assets");
    EXPECT_EQ(p.options->selected_tab, 0);
    EXPECT_EQ(shownPage(*p.options), "Events");

    p.box->set_selected_tab(2);
    EXPECT_EQ(shownPage(*p.box), "Section");
    p.box->set_selected_tab(9);
    EXPECT_EQ(shownPage(*p.box), "Section") << "an index outside the tabs is ignored";
}

TEST_F(KitTest, EqualTabNamesKeepTheirGivenOrder) {
    auto menu = make<NxUITabMenu>(
        std::vector<NxUITabMenu::Tab>{{"b", "first b"}, {"a", "a"}, {"b", "second b"}, {"B", "upper"}});
    std::vector<std::string> labels;
    for (const auto& tab : menu->tabs)
        labels.push_back(tab.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"upper", "a", "first b", "second b"}));
    menu->destroy();
}

TEST_F(KitTest, AClickOnATabShowsItsPageAndItsWidgetsTakeClicksThere) {
    EditorPanels p;
    KitHarness h([&](KitState& s) { p.build(s); });
    // The camera scrolls; the boxes keep their screen places.
    NxG::camera->scroll->set(500, 3000);
    h.click(EditorPanels::BOX_X + 3 * 75 + 10, 30); // "Song Data"
    EXPECT_EQ(p.box->selected_tab, 3);
    EXPECT_EQ(shownPage(*p.box), "Song");
    h.click(EditorPanels::BOX_X + 15, EditorPanels::BOX_PAGE_Y + 30); // the voices box at (10, 25)
    EXPECT_TRUE(p.voices->checked);

    // A page's widgets do not act while another page is shown.
    h.click(EditorPanels::BOX_X + 10, 30);
    EXPECT_EQ(shownPage(*p.box), "Assets");
    h.click(EditorPanels::BOX_X + 15, EditorPanels::BOX_PAGE_Y + 30);
    EXPECT_TRUE(p.voices->checked);
    EXPECT_EQ(p.log, (std::vector<std::string>{"voices checked"}));
}

TEST_F(KitTest, MovingTheMenuMovesItsPages) {
    EditorPanels p;
    KitHarness h([&](KitState& s) { p.build(s); });
    p.box->set_x(100);
    p.box->set_y(50);
    EXPECT_EQ(p.voices->x, 110);
    EXPECT_EQ(p.voices->y, 50 + NxUITabMenu::TAB_HEIGHT + 25);
    EXPECT_EQ(p.voices->scrollFactor->x, 0);
    p.box->resize(400, 300);
    EXPECT_EQ(p.box->_tabBacks[1]->x, 200);
    EXPECT_EQ(p.box->_border->get_height(), 280);
}
