/*
 * Builds a tab strip over a framed body and keeps one index, selected_tab, as the source of what
 * shows. Clicks found in update and calls from code both go through set_selected_tab, which has
 * showSelected match pages to the selected tab by name and retint the strip. Geometry is kept
 * apart in layout, which construct and resize run before showSelected.
 */
#include "ui/NxUITabMenu.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "nexus/NxG.h"
#include "nexus/input/mouse/NxMouse.h"
#include "nexus/text/NxText.h"
#include "runtime/Numbers.h"
#include "ui/NxUI.h"
#include "ui/NxUIDropDownMenu.h"
#include "ui/NxUIInputText.h"

namespace {

constexpr NxColor SELECTED_TINT = 0xE0E0E0u, OTHER_TINT = 0xA0A0A0u;
constexpr Float MAX_SIZE = 8192;

} // namespace

// ---- construction and lifetime

void NxUITabMenu::construct(std::vector<Tab> tabs_, Bool stretchTabs_) {
    NxSpriteGroup::construct();
    tabs = std::move(tabs_);
    // Sorted before the sprites are made, so one index serves tabs, _tabBacks and _tabTexts alike.
    std::stable_sort(tabs.begin(), tabs.end(), [](const Tab& a, const Tab& b) { return a.name < b.name; });
    stretchTabs = stretchTabs_;
    _border = make<NxSprite>();
    _body = make<NxSprite>();
    add(_border);
    add(_body);
    for (const Tab& tab : tabs) {
        auto back = make<NxSprite>();
        auto text = make<NxText>(0, 0, TAB_WIDTH, tab.label, 8);
        text->setFormat(std::nullopt, 8, NxUI::TEXT_COLOR, "center");
        add(back);
        add(text);
        _tabBacks.push_back(back);
        _tabTexts.push_back(text);
    }
    layout();
    showSelected();
}

void NxUITabMenu::destroy() {
    _border = _body = nullptr;
    _tabBacks.clear();
    _tabTexts.clear();
    _pages.clear();
    NxSpriteGroup::destroy();
}

void NxUITabMenu::update(Float elapsed) {
    NxSpriteGroup::update(elapsed);
    // The destroyed check follows the base update, because a child's update may end the menu.
    if (isDestroyed() || !NxG::mouse || !NxG::mouse->get_justPressed() || NxUIDropDownMenu::clickTaken(this))
        return;
    const Float w = tabWidth();
    for (size_t i = 0; i < tabs.size(); ++i) {
        // Hit areas use the same width as layout: unstretched, tab 2 covers x + 100 to x + 150.
        if (!NxUI::mouseIn(*this, x + w * static_cast<Float>(i), y, w, TAB_HEIGHT)) continue;
        if (static_cast<Int>(i) != selected_tab) {
            // A click on a tab is a click elsewhere for the page it hides.
            NxUIInputText::endFocus();
            NxUIDropDownMenu::closeAll();
            set_selected_tab(static_cast<Int>(i));
        }
        return;
    }
}

// ---- tabs and pages

void NxUITabMenu::addGroup(const Ref<NxUI>& page) {
    if (!page || isDestroyed() || std::find(_pages.begin(), _pages.end(), page) != _pages.end()) return;
    const Bool first = _pages.empty();
    // A page's y counts from the body's top: 5 becomes 25 before the page is added.
    page->set_y(page->y + TAB_HEIGHT);
    add(page);
    _pages.push_back(page);
    // The first page resets the selection to tab 0, yet stays hidden itself if its name belongs to
    // another tab.
    if (first) selected_tab = 0;
    showSelected();
}

Int NxUITabMenu::set_selected_tab(Int index) {
    // A rejected index returns the selection still in force; without tabs every index is rejected.
    if (index < 0 || static_cast<size_t>(index) >= tabs.size()) return selected_tab;
    selected_tab = index;
    showSelected();
    return selected_tab;
}

std::string NxUITabMenu::get_selected_tab_id() const {
    if (selected_tab < 0 || static_cast<size_t>(selected_tab) >= tabs.size()) return {};
    return tabs[static_cast<size_t>(selected_tab)].name;
}

void NxUITabMenu::showSelected() {
    const std::string shown = get_selected_tab_id();
    for (const Ref<NxUI>& page : _pages) {
        // Pages sharing the selected name show together, and one that matches no tab stays hidden
        // and inactive.
        const Bool on = !tabs.empty() && page->name == shown;
        page->set_visible(on);
        page->set_active(on);
    }
    for (size_t i = 0; i < _tabBacks.size(); ++i)
        _tabBacks[i]->set_color(static_cast<Int>(i) == selected_tab ? SELECTED_TINT : OTHER_TINT);
}

// ---- layout

void NxUITabMenu::resize(Float width, Float height) {
    // Checked first because clamp would let a NaN through.
    if (std::isnan(width) || std::isnan(height)) return;
    menuWidth = std::clamp<Float>(width, 1, MAX_SIZE);
    // The minimum leaves a body one pixel high: a height of 5 becomes 21.
    menuHeight = std::clamp<Float>(height, TAB_HEIGHT + 1, MAX_SIZE);
    layout();
    showSelected();
}

Float NxUITabMenu::tabWidth() const {
    if (!stretchTabs || tabs.empty()) return TAB_WIDTH;
    return menuWidth / static_cast<Float>(tabs.size());
}

void NxUITabMenu::layout() {
    if (isDestroyed()) return;
    const Int w = rt::floatToInt(menuWidth), bodyH = rt::floatToInt(menuHeight - TAB_HEIGHT);
    _border->makeGraphic(w, std::max(1, bodyH), NxUI::BORDER_COLOR);
    _border->setPosition(x, y + TAB_HEIGHT);
    // Two pixels smaller and inset by one, so the border shows as a frame: 200 by 180 holds 198 by
    // 178.
    _body->makeGraphic(std::max(1, w - 2), std::max(1, bodyH - 2), NxUI::BODY_COLOR);
    _body->setPosition(x + 1, y + TAB_HEIGHT + 1);
    const Float tw = tabWidth();
    for (size_t i = 0; i < _tabBacks.size(); ++i) {
        const Float left = x + tw * static_cast<Float>(i);
        // One pixel short of the tab's width, which leaves a gap: 50 gives 49. The white fill lets
        // showSelected's tint set the shade.
        _tabBacks[i]->makeGraphic(std::max(1, rt::floatToInt(tw) - 1), static_cast<Int>(TAB_HEIGHT),
                                  0xFFFFFFFFu);
        _tabBacks[i]->setPosition(left, y);
        _tabTexts[i]->set_fieldWidth(tw);
        _tabTexts[i]->setPosition(left, y + 4);
    }
}

RT_REFLECT(NxUITabMenu, "nexus.ui.NxUITabMenu", NxSpriteGroup) {
    // Writes by reflection use the setter too, so they get its range check and refresh.
    r.property("selected_tab", &NxUITabMenu::selected_tab, &NxUITabMenu::set_selected_tab);
}
