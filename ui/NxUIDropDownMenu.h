#pragma once
// A drop-down menu: a header showing the selected label and, when opened by a click on the
// header, a list of the items below it. The list draws over every widget added before the menu
// and takes the click that lands on it, so no widget under it acts on that click. A list longer
// than the room below the header on its camera shows what fits and scrolls with the wheel. A
// pick shows the item, closes the list and calls `callback` with its id once; setting
// `selectedLabel` or `setData` from code calls nothing (setData closes an open list).
//
// Sections: construction and lifetime, items and selection, opening and the list, clicks
// taken by open lists.

#include <functional>
#include <string>
#include <vector>

#include "nexus/group/NxTypedSpriteGroup.h"
#include "runtime/Array.h"
#include "ui/NxUIStrIdLabel.h"

class NxText;

class NxUIDropDownMenu : public NxSpriteGroup {
    RT_CLASS(NxUIDropDownMenu)

    static constexpr Float WIDTH = 120;
    static constexpr Float HEADER_HEIGHT = 20;
    static constexpr Float ROW_HEIGHT = 16;

    std::string name;
    std::string selectedLabel; // written through set_selectedLabel
    std::string selectedId;    // the id of the shown item; empty for a label it does not hold
    std::vector<NxUIStrIdLabel> list;
    std::function<void(const std::string& id)> callback;
    Bool isOpen = false;
    Int scrollIndex = 0; // the first item the open list shows

    Ref<NxSprite> _headerBorder, _headerBack, _button;
    Ref<NxText> _headerText, _buttonText;
    std::vector<Ref<NxSprite>> _rowBacks;
    std::vector<Ref<NxText>> _rowTexts;

    void construct(Float x = 0, Float y = 0, std::vector<NxUIStrIdLabel> items = {},
                   std::function<void(const std::string& id)> callback = nullptr);
    void destroy() override;
    void update(Float elapsed) override;

    // Entries from texts: the labels are the texts, the ids their indices ("0", "1", ...) when
    // useIndexId, else the texts themselves.
    static std::vector<NxUIStrIdLabel> makeStrIdLabelArray(const std::vector<std::string>& texts,
                                                           Bool useIndexId = false);
    static std::vector<NxUIStrIdLabel> makeStrIdLabelArray(const ArrayRef<std::string>& texts,
                                                           Bool useIndexId = false);

    // ---- items and selection
    // Shows the label, held or not; calls nothing.
    const std::string& set_selectedLabel(const std::string& label);
    // Replaces the items and shows the first; closes an open list.
    void setData(std::vector<NxUIStrIdLabel> items);

    // ---- opening and the list
    void open();
    void close();
    // The rows the open list shows.
    Int visibleRows() const { return static_cast<Int>(_rowTexts.size()); }

    // ---- clicks taken by open lists
    // Whether this step's click belongs to an open list of a menu other than asker: it lies on
    // such a list, or a list took it earlier in the step.
    static Bool clickTaken(const NxObject* asker);
    // Closes every open list (a tab menu changing its page).
    static void closeAll();

private:
    Bool isDestroyed() const { return !group; }
    Bool mouseInHeader() const;
    // Row index under the mouse in the open list, or -1.
    Int rowUnderMouse() const;
    void showRows();
    void claimClick();

    static inline std::vector<WeakRef<NxUIDropDownMenu>> _openMenus;
    static inline Int _claimTicks = -1;
    static inline const NxUIDropDownMenu* _claimer = nullptr; // compared only, never used
};
