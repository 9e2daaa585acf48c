#pragma once
// A box with a row of tabs over a body that shows one page (an NxUI) at a time. The tabs are
// ordered by name (byte order; equal names keep their given order) and `selected_tab` counts
// in that order; with stretchTabs they share the box's width. addGroup makes a page the content
// of the tab whose name is the page's name; the first page added shows the first tab. A click
// on a tab shows its page.
//
// Sections: construction and lifetime, tabs and pages, layout.

#include <string>
#include <vector>

#include "nexus/group/NxTypedSpriteGroup.h"

class NxText;
class NxUI;

class NxUITabMenu : public NxSpriteGroup {
    RT_CLASS(NxUITabMenu)

    struct Tab {
        std::string name;
        std::string label;
    };

    static constexpr Float TAB_HEIGHT = 20;
    static constexpr Float TAB_WIDTH = 50; // each tab's width unless stretched

    std::vector<Tab> tabs; // in display order
    Bool stretchTabs = false;
    Int selected_tab = 0; // written through set_selected_tab
    Float menuWidth = 200, menuHeight = 200;

    Ref<NxSprite> _border, _body;
    std::vector<Ref<NxSprite>> _tabBacks;
    std::vector<Ref<NxText>> _tabTexts;
    std::vector<Ref<NxUI>> _pages;

    void construct(std::vector<Tab> tabs = {}, Bool stretchTabs = false);
    void destroy() override;
    void update(Float elapsed) override;

    // ---- tabs and pages
    void addGroup(const Ref<NxUI>& page);
    // An index outside the tabs is ignored.
    Int set_selected_tab(Int index);
    // The selected tab's name; empty without tabs.
    std::string get_selected_tab_id() const;

    // ---- layout
    // Sizes are bounded to 1 ... 8192 pixels; a value that is not a number is ignored.
    void resize(Float width, Float height);

private:
    Bool isDestroyed() const { return !group; }
    void layout();
    void showSelected();
    Float tabWidth() const;
};
