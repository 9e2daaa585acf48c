/*
 * Links a tool to its window: init stores the weak reference, and clicks, cursor registration and
 * the active test all go through it. A subclass therefore calls init first, then sets its name and
 * shortcut, then its button and cursor.
 */
#include "nexus/system/debug/interaction/tools/Tool.h"

#include "nexus/system/debug/Tooltip.h"
#include "nexus/system/debug/interaction/Interaction.h"

RT_REFLECT(Tool, "nexus.system.debug.interaction.tools.Tool", display::Sprite) {
    r.factory();
}

void Tool::construct() {
    _name = "(Unknown tool)";
    cursorInUse = "";
    display::Sprite::construct();
}

Ref<Tool> Tool::init(const Ref<Interaction>& brain) {
    _brain = brain;
    return selfAs<Tool>();
}

// Hiding the window makes its current tool inactive without deselecting it.
bool Tool::isActive() {
    auto brain = _brain.lock();
    return brain && brain->activeTool.get() == this && brain->visible;
}

void Tool::setButtonIcon(const Ref<display::BitmapData>& icon) {
    // The button outlives no tool it calls: it reaches the tool weakly.
    WeakRef<Tool> weak = selfAs<Tool>();
    button = make<NxSystemButton>(
        icon,
        [weak] {
            if (auto tool = weak.lock()) tool->onButtonClicked();
        },
        true);
    button->set_toggled(true);
    // The text is built once here, so a name or shortcut changed later does not reach the tooltip.
    std::string text = _name;
    if (_shortcut) text += " (" + *_shortcut + ")";
    Tooltip::add(button, text);
}

void Tool::setCursor(const Ref<display::BitmapData>& bitmap) {
    cursor = bitmap;
    // The name is the key under which the cursor is registered; without a window the bitmap is
    // only kept in the field.
    if (auto brain = _brain.lock()) brain->registerCustomCursor(_name, bitmap);
}

void Tool::onButtonClicked() {
    if (auto brain = _brain.lock()) brain->setActiveTool(selfAs<Tool>());
}
