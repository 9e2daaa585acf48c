/*
 * Draws a box from three nested squares plus a label, and turns a mouse press into a toggle.
 * update finds the press and asks the drop-down menus whether they have taken it; click then
 * changes the state, runs the callback and reports the event, in that order.
 */
#include "ui/NxUICheckBox.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "nexus/NxG.h"
#include "nexus/input/mouse/NxMouse.h"
#include "nexus/text/NxText.h"
#include "ui/NxUI.h"
#include "ui/NxUIDropDownMenu.h"

void NxUICheckBox::construct(Float x_, Float y_, const std::string& label, Float labelWidth_,
                             std::function<void()> callback_) {
    NxSpriteGroup::construct(x_, y_);
    // An infinite or NaN width would pass into the text and hit area, so it becomes 100.
    labelWidth = std::isfinite(labelWidth_) ? std::clamp<Float>(labelWidth_, 1, 4096) : 100;
    callback = std::move(callback_);
    const Int size = static_cast<Int>(BOX_SIZE);
    box = make<NxSprite>();
    box->makeGraphic(size, size, NxUI::BORDER_COLOR);
    auto back = make<NxSprite>(1, 1);
    back->makeGraphic(size - 2, size - 2, NxUI::BACK_COLOR);
    mark = make<NxSprite>(3, 3);
    mark->makeGraphic(size - 6, size - 6, NxUI::TEXT_COLOR);
    mark->visible = false;
    button_label = make<NxText>(BOX_SIZE + LABEL_GAP, -2, labelWidth, label, 8);
    button_label->set_color(NxUI::LABEL_COLOR);
    add(box);
    add(back);
    add(mark);
    add(button_label);
}

void NxUICheckBox::destroy() {
    box = mark = nullptr;
    button_label = nullptr;
    callback = nullptr;
    NxSpriteGroup::destroy();
}

void NxUICheckBox::update(Float elapsed) {
    NxSpriteGroup::update(elapsed);
    if (isDestroyed() || !NxG::mouse || !NxG::mouse->get_justPressed()) return;
    // With the default label width the hit area is 11 + 3 + 100 = 114 wide and 11 high.
    if (NxUI::mouseIn(*this, x, y, BOX_SIZE + LABEL_GAP + labelWidth, BOX_SIZE) &&
        !NxUIDropDownMenu::clickTaken(this))
        click();
}

void NxUICheckBox::draw() {
    if (mark) mark->visible = checked;
    NxSpriteGroup::draw();
}

Bool NxUICheckBox::set_checked(Bool value) {
    checked = value;
    if (mark) mark->visible = value;
    return value;
}

void NxUICheckBox::click() {
    // Keeps this object's memory valid until click returns, even if the action drops the last
    // other reference.
    auto keep = selfAs<NxUICheckBox>();
    set_checked(!checked);
    if (callback) {
        // The action may switch the state or rebuild the page, destroying this box.
        auto call = std::move(callback);
        callback = nullptr;
        call();
        // Put back only if the action set no new callback and the box still lives.
        if (!callback && !isDestroyed()) callback = std::move(call);
    }
    if (isDestroyed()) return;
    NxUI::event(CLICK_EVENT, rt::Dynamic(keep), rt::Dynamic(checked));
}

RT_REFLECT(NxUICheckBox, "nexus.ui.NxUICheckBox", NxSpriteGroup) {
    r.field("name", &NxUICheckBox::name);
    r.property("checked", &NxUICheckBox::checked, &NxUICheckBox::set_checked);
}
