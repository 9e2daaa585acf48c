/*
 * Shows a header with the selected label and, while open, a list of row sprites that exist only
 * until it closes. update drives it: a press on the header opens the list, a press on a row
 * selects and runs the callback, and any other press closes it. Open menus and the latest claimed
 * click are shared between menus, so a widget lying under a list can ask clickTaken before it acts
 * on the same press.
 */
#include "ui/NxUIDropDownMenu.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "nexus/input/mouse/NxMouse.h"
#include "nexus/text/NxText.h"
#include "runtime/Numbers.h"
#include "ui/NxUI.h"

namespace {

Int currentTicks() {
    return NxG::game ? NxG::game->ticks : 0;
}

WeakRef<NxGame> claimGame; // a claim holds for one step of one game

} // namespace

// ---- construction and lifetime

void NxUIDropDownMenu::construct(Float x_, Float y_, std::vector<NxUIStrIdLabel> items,
                                 std::function<void(const std::string&)> callback_) {
    NxSpriteGroup::construct(x_, y_);
    callback = std::move(callback_);
    const Int w = static_cast<Int>(WIDTH), h = static_cast<Int>(HEADER_HEIGHT);
    _headerBorder = make<NxSprite>();
    _headerBorder->makeGraphic(w, h, NxUI::BORDER_COLOR);
    _headerBack = make<NxSprite>(1, 1);
    // The back ends at w - h and the button starts one pixel later, so a border-coloured line
    // divides them.
    _headerBack->makeGraphic(w - h - 1, h - 2, NxUI::BACK_COLOR);
    _headerText = make<NxText>(2, 3, WIDTH - HEADER_HEIGHT - 2, std::string(), 8);
    _headerText->setFormat(std::nullopt, 8, NxUI::TEXT_COLOR);
    _headerText->set_wordWrap(false);
    _button = make<NxSprite>(WIDTH - HEADER_HEIGHT + 1, 1);
    _button->makeGraphic(h - 2, h - 2, NxUI::BUTTON_COLOR);
    _buttonText = make<NxText>(WIDTH - HEADER_HEIGHT + 1, 3, HEADER_HEIGHT - 2, std::string("v"), 8);
    _buttonText->setFormat(std::nullopt, 8, NxUI::BUTTON_TEXT_COLOR, "center");
    for (const Ref<NxSprite>& part :
         std::initializer_list<Ref<NxSprite>>{_headerBorder, _headerBack, _headerText, _button, _buttonText})
        add(part);
    // Runs last because selecting the first item writes into the header text made above.
    setData(std::move(items));
}

void NxUIDropDownMenu::destroy() {
    // Runs before the group is destroyed, so the rows can still be removed from it and the menu
    // leaves the shared open list.
    close();
    _headerBorder = _headerBack = _button = nullptr;
    _headerText = _buttonText = nullptr;
    callback = nullptr;
    list.clear();
    NxSpriteGroup::destroy();
}

void NxUIDropDownMenu::update(Float elapsed) {
    NxSpriteGroup::update(elapsed);
    if (isDestroyed() || !NxG::mouse) return;
    if (isOpen && NxG::mouse->wheel != 0 && rowUnderMouse() >= 0) {
        // The last valid first row: 10 items with 4 visible rows give 6. A wheel step moves one
        // row, however large the wheel value is.
        const Int most = std::max<Int>(0, static_cast<Int>(list.size()) - visibleRows());
        scrollIndex = std::clamp<Int>(scrollIndex + (NxG::mouse->wheel > 0 ? -1 : 1), 0, most);
        showRows();
    }
    if (!NxG::mouse->get_justPressed()) return;
    if (!isOpen) {
        if (mouseInHeader() && !clickTaken(this)) {
            claimClick();
            open();
        }
        return;
    }
    const Int row = rowUnderMouse();
    if (row >= 0) {
        claimClick();
        const size_t index = static_cast<size_t>(scrollIndex) + static_cast<size_t>(row);
        // The list closes before the callback runs, so the callback finds the menu closed and may
        // open or refill it.
        close();
        if (index >= list.size()) return;
        // A copy, since the callback may replace the list while the id is in use.
        const NxUIStrIdLabel picked = list[index];
        // Set directly instead of through set_selectedLabel, which would give the id of the first
        // item with this label when labels repeat.
        selectedLabel = picked.label;
        selectedId = picked.id;
        _headerText->set_text(selectedLabel);
        if (!callback) return;
        // The callback may rebuild the page and destroy this menu.
        auto keep = selfAs<NxUIDropDownMenu>();
        auto call = std::move(callback);
        callback = nullptr;
        call(picked.id);
        if (!callback && !isDestroyed()) callback = std::move(call);
        return;
    }
    // A press on the header is claimed so that nothing else reacts to it. A press elsewhere only
    // closes the list and stays free for the widget it hits.
    if (mouseInHeader()) claimClick();
    close();
}

// For "A" and "B" the ids are "0" and "1" with useIndexId, otherwise "A" and "B".
std::vector<NxUIStrIdLabel> NxUIDropDownMenu::makeStrIdLabelArray(const std::vector<std::string>& texts,
                                                                  Bool useIndexId) {
    std::vector<NxUIStrIdLabel> items;
    items.reserve(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        items.push_back({useIndexId ? std::to_string(i) : texts[i], texts[i]});
    return items;
}

std::vector<NxUIStrIdLabel> NxUIDropDownMenu::makeStrIdLabelArray(const ArrayRef<std::string>& texts,
                                                                  Bool useIndexId) {
    return texts ? makeStrIdLabelArray(*texts, useIndexId) : std::vector<NxUIStrIdLabel>{};
}

// ---- items and selection

const std::string& NxUIDropDownMenu::set_selectedLabel(const std::string& label) {
    // A label that is not in the list is still shown, with an empty id. With duplicates the first
    // match gives the id. The callback does not run.
    selectedLabel = label;
    selectedId.clear();
    for (const NxUIStrIdLabel& item : list)
        if (item.label == label) {
            selectedId = item.id;
            break;
        }
    if (_headerText) _headerText->set_text(label);
    return selectedLabel;
}

void NxUIDropDownMenu::setData(std::vector<NxUIStrIdLabel> items) {
    // Open rows were counted for the old list, so they go before it is replaced.
    close();
    list = std::move(items);
    scrollIndex = 0;
    set_selectedLabel(list.empty() ? std::string() : list.front().label);
}

// ---- opening and the list

void NxUIDropDownMenu::open() {
    // The empty check also protects the clamp below, whose upper bound would otherwise be under
    // its lower bound of 1.
    if (isOpen || isDestroyed() || list.empty()) return;
    // As many rows as fit between the header and the bottom of the camera's view, at least one.
    Float viewTop = 0, viewHeight = 0;
    NxUI::viewRange(*this, viewTop, viewHeight);
    const Float room = viewTop + viewHeight - (y + HEADER_HEIGHT);
    // Room for 50 pixels with rows of, say, 12 gives 4 rows. Negative room is raised to 1 by the
    // clamp, and a long list is cut to what fits.
    const Float fit = std::isfinite(room) ? std::floor(room / ROW_HEIGHT) : 1;
    const Int rows = static_cast<Int>(std::clamp<Float>(fit, 1, static_cast<Float>(list.size())));
    isOpen = true;
    // The scroll position survives closing, but fewer or more rows may fit now, so it is limited
    // again to keep the last row inside the list.
    scrollIndex = std::clamp<Int>(scrollIndex, 0, static_cast<Int>(list.size()) - rows);
    const Int w = static_cast<Int>(WIDTH), h = static_cast<Int>(ROW_HEIGHT);
    for (Int i = 0; i < rows; ++i) {
        // Relative to the menu, since add places members by offset; rowUnderMouse adds the menu's
        // y itself.
        const Float rowY = HEADER_HEIGHT + i * ROW_HEIGHT;
        auto back = make<NxSprite>(0, rowY);
        back->makeGraphic(w, h, (i % 2) ? NxUI::BACK_COLOR : NxUI::ROW_COLOR);
        auto text = make<NxText>(2, rowY + 1, WIDTH - 4, std::string(), 8);
        text->setFormat(std::nullopt, 8, NxUI::TEXT_COLOR);
        text->set_wordWrap(false);
        add(back);
        add(text);
        _rowBacks.push_back(back);
        _rowTexts.push_back(text);
    }
    showRows();
    _openMenus.push_back(selfAs<NxUIDropDownMenu>());
}

void NxUIDropDownMenu::close() {
    if (!isOpen) return;
    // Cleared first, so a nested or repeated call returns at once. The rows are destroyed even
    // when the group is already gone.
    isOpen = false;
    for (auto& back : _rowBacks) {
        if (group) remove(back, true);
        back->destroy();
    }
    for (auto& text : _rowTexts) {
        if (group) remove(text, true);
        text->destroy();
    }
    _rowBacks.clear();
    _rowTexts.clear();
    // Drops this menu and also entries whose menu no longer exists.
    std::erase_if(_openMenus, [this](const WeakRef<NxUIDropDownMenu>& menu) {
        auto held = menu.lock();
        return !held || held.get() == this;
    });
}

void NxUIDropDownMenu::showRows() {
    for (size_t i = 0; i < _rowTexts.size(); ++i) {
        const size_t index = static_cast<size_t>(scrollIndex) + i;
        const std::string& label = index < list.size() ? list[index].label : std::string();
        if (_rowTexts[i]->text != label) _rowTexts[i]->set_text(label);
    }
}

Bool NxUIDropDownMenu::mouseInHeader() const {
    return NxUI::mouseIn(*this, x, y, WIDTH, HEADER_HEIGHT);
}

// Gives the visible row, counted from 0 at the top, or -1 outside the list. Add scrollIndex to get
// the item: row 2 at scroll 3 is item 5.
Int NxUIDropDownMenu::rowUnderMouse() const {
    if (!isOpen || _rowTexts.empty()) return -1;
    Float mx = 0, my = 0;
    NxUI::mousePosition(*this, mx, my);
    const Float top = y + HEADER_HEIGHT;
    if (mx < x || mx >= x + WIDTH || my < top || my >= top + visibleRows() * ROW_HEIGHT) return -1;
    return std::clamp<Int>(rt::floatToInt((my - top) / ROW_HEIGHT), 0, visibleRows() - 1);
}

// ---- clicks taken by open lists

void NxUIDropDownMenu::closeAll() {
    // A copy, because close erases from _openMenus and would upset the loop.
    auto menus = _openMenus;
    for (const auto& weak : menus)
        if (auto menu = weak.lock()) menu->close();
    _openMenus.clear();
}

// Marks the current press as used for this game step. clickTaken only compares the claimer's
// address, so the claimer may be destroyed meanwhile.
void NxUIDropDownMenu::claimClick() {
    _claimTicks = currentTicks();
    _claimer = this;
    claimGame = NxG::game;
}

Bool NxUIDropDownMenu::clickTaken(const NxObject* asker) {
    if (!NxG::mouse || !NxG::mouse->get_justPressed()) return false;
    // Covers a menu that updated earlier in this step and may have closed its list already. The
    // game is compared as well, since another game can reach the same tick count.
    if (_claimer && _claimer != asker && _claimTicks == currentTicks() && claimGame.lock() == NxG::game)
        return true;
    // Covers menus still to be updated in this step: a press over their open rows will be theirs,
    // so the answer does not depend on update order.
    for (const auto& weak : _openMenus) {
        auto menu = weak.lock();
        if (menu && menu.get() != asker && menu->exists && menu->visible && menu->rowUnderMouse() >= 0)
            return true;
    }
    return false;
}

RT_REFLECT(NxUIDropDownMenu, "nexus.ui.NxUIDropDownMenu", NxSpriteGroup) {
    r.field("name", &NxUIDropDownMenu::name);
    r.property("selectedLabel", &NxUIDropDownMenu::selectedLabel, &NxUIDropDownMenu::set_selectedLabel);
    r.field("selectedId", &NxUIDropDownMenu::selectedId);
}
