/*
 * Turns raw mouse events into clicks for a handler. A press sets _mouseDown, and a release over
 * the button while it is set flips toggled and runs the handler. Hover and toggle state both show
 * through the sprite's one alpha value. construct() registers four weak listeners and destroy()
 * takes the same four off.
 */
#include "nexus/system/ui/NxSystemButton.h"

#include "nexus/system/debug/WeakListener.h"
#include "platform/display/MouseEvent.h"

using display::MouseEvent;

void NxSystemButton::construct(const Ref<display::BitmapData>& icon, std::function<void()> handler,
                               bool isToggleMode) {
    _mouseDown = false;
    toggleMode = false;
    toggled = false;
    enabled = true;
    display::Sprite::construct();
    if (icon) changeIcon(icon);
    upHandler = std::move(handler);
    toggleMode = isToggleMode;
    addWeakListener(*this, MouseEvent::MOUSE_UP, this, &NxSystemButton::onMouseUp);
    addWeakListener(*this, MouseEvent::MOUSE_DOWN, this, &NxSystemButton::onMouseDown);
    addWeakListener(*this, MouseEvent::MOUSE_OUT, this, &NxSystemButton::onMouseOut);
    addWeakListener(*this, MouseEvent::MOUSE_OVER, this, &NxSystemButton::onMouseOver);
}

void NxSystemButton::changeIcon(const Ref<display::BitmapData>& icon) {
    // The old icon is removed only if it is still this button's child, since it may have been
    // moved elsewhere.
    if (_icon && _icon->get_parent().get() == this) removeChild(_icon);
    _icon = make<display::Bitmap>(icon);
    addChild(_icon);
}

bool NxSystemButton::set_toggled(bool value) {
    // The flag changes in either mode, but alpha follows it only in toggle mode.
    if (toggleMode) set_alpha(value ? 0.3 : 1.0);
    toggled = value;
    return value;
}

void NxSystemButton::destroy() {
    // Each removal repeats the event, target and method used in construct().
    removeWeakListener(*this, MouseEvent::MOUSE_UP, this, &NxSystemButton::onMouseUp);
    removeWeakListener(*this, MouseEvent::MOUSE_DOWN, this, &NxSystemButton::onMouseDown);
    removeWeakListener(*this, MouseEvent::MOUSE_OUT, this, &NxSystemButton::onMouseOut);
    removeWeakListener(*this, MouseEvent::MOUSE_OVER, this, &NxSystemButton::onMouseOver);
    _icon = nullptr;
    upHandler = nullptr;
}

void NxSystemButton::onMouseUp(display::Event&) {
    if (!enabled || !_mouseDown) return;
    // State is settled before the handler runs: it sees the new toggled value, and no member is
    // touched after it returns.
    set_toggled(!toggled);
    _mouseDown = false;
    // The handler may destroy this button or drop its owner: it runs from a local copy.
    if (auto handler = upHandler) handler();
}

void NxSystemButton::onMouseDown(display::Event&) {
    _mouseDown = true;
}

void NxSystemButton::onMouseOut(display::Event&) {
    if (enabled) set_alpha(alpha + 0.2);
}

void NxSystemButton::onMouseOver(display::Event&) {
    // A relative step that onMouseOut reverses: 1.0 goes to 0.8 and back, if no toggle sets alpha
    // in between.
    if (enabled) set_alpha(alpha - 0.2);
}

RT_REFLECT(NxSystemButton, "nexus.system.ui.NxSystemButton", display::DisplayObject) {
    r.field("enabled", &NxSystemButton::enabled);
    r.field("toggleMode", &NxSystemButton::toggleMode);
    r.property("toggled", &NxSystemButton::toggled, &NxSystemButton::set_toggled);
    r.factory();
}
