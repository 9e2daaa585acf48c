/*
 * Feeds the stage's mouse events to three buttons and a wheel value, and once per update turns the
 * game object's mouse position into pointer coordinates. Events arrive between updates; update
 * moves the position first and the buttons after it, so that a press is recorded at this step's
 * place. The cursor is governed by visible and useSystemCursor, whose setters switch between the
 * container's image and the system cursor. Losing the focus under autoPause swaps in the system
 * cursor, and a flag lets the next focus gain undo that swap once.
 */
#include "nexus/input/mouse/NxMouse.h"

#include <utility>

#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "nexus/graphics/NxBitmapClass.h"
#include "nexus/system/frontEnds/SignalFrontEnd.h"
#include "nexus/util/NxDestroyUtil.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Mouse.h"
#include "platform/display/MouseEvent.h"

// ---- construction and destroy

namespace {

// A stage listener that presses or releases one button, held weakly.
display::Listener buttonListener(const Ref<NxMouseButton>& button, Bool down) {
    // The stage's listener does not keep the button alive: once the last owner has let go, lock
    // gives null and the event is dropped.
    return [weak = WeakRef<NxMouseButton>(button), down](display::Event& event) {
        Ref<NxMouseButton> alive = weak.lock();
        if (!alive) return;
        if (down)
            alive->onDown(event);
        else
            alive->onUp(&event);
    };
}

// Lambdas cannot be compared, so a listener is identified by its button and method; the down and
// up listeners of one button get different keys.
display::ListenerKey buttonKey(const Ref<NxMouseButton>& button, Bool down) {
    return down ? display::ListenerKey::of(button.get(), &NxMouseButton::onDown)
                : display::ListenerKey::of(button.get(), &NxMouseButton::onUp);
}

} // namespace

void NxMouse::construct(Ref<display::DisplayObjectContainer> container) {
    _wheelUsed = false;
    _visibleWhenFocusLost = true;
    _prevX = _prevY = 0;
    _cursor = nullptr;
    wheel = 0;
    visible = true;
    useSystemCursor = false;
    enabled = true;
    cursorContainer = std::move(container);
    if (cursorContainer) {
        // The image lies under the pointer, so with these on it would become the target of clicks
        // meant for what is below it.
        cursorContainer->mouseChildren = false;
        cursorContainer->mouseEnabled = false;
    }
    _leftButton = make<NxMouseButton>(NxMouseButton::LEFT);
    display::EventDispatcher* stage = NxStageListeners::applicationStage();
    auto addButton = [&](const char* type, const Ref<NxMouseButton>& button, Bool down) {
        _listeners.add(stage, type, buttonKey(button, down), buttonListener(button, down));
    };
    addButton(display::MouseEvent::MOUSE_DOWN, _leftButton, true);
    addButton(display::MouseEvent::MOUSE_UP, _leftButton, false);
    _middleButton = make<NxMouseButton>(NxMouseButton::MIDDLE);
    _rightButton = make<NxMouseButton>(NxMouseButton::RIGHT);
    addButton(display::MouseEvent::MIDDLE_MOUSE_DOWN, _middleButton, true);
    addButton(display::MouseEvent::MIDDLE_MOUSE_UP, _middleButton, false);
    addButton(display::MouseEvent::RIGHT_MOUSE_DOWN, _rightButton, true);
    addButton(display::MouseEvent::RIGHT_MOUSE_UP, _rightButton, false);
    WeakRef<NxMouse> self = selfAs<NxMouse>();
    _listeners.add(stage, display::MouseEvent::MOUSE_LEAVE,
                   display::ListenerKey::of(this, &NxMouse::onMouseLeave), self, &NxMouse::onMouseLeave);
    _listeners.add(stage, display::MouseEvent::MOUSE_WHEEL,
                   display::ListenerKey::of(this, &NxMouse::onMouseWheel), self, &NxMouse::onMouseWheel);
    NxG::signals->postGameStart->add(NxListener<>::bindWeak(selfAs<NxMouse>(), &NxMouse::onGameStart));
    display::Mouse::hide();
}

void NxMouse::destroy() {
    // The listeners go first, so that no stage event reaches a button that is being destroyed.
    _listeners.removeAll();
    cursorContainer = nullptr;
    _cursor = nullptr;
    _leftButton = NxDestroyUtil::destroy(_leftButton);
    _middleButton = NxDestroyUtil::destroy(_middleButton);
    _rightButton = NxDestroyUtil::destroy(_rightButton);
    _cursorBitmapData = NxDestroyUtil::dispose(_cursorBitmapData);
    NxG::signals->postGameStart->remove(NxListener<>::bind(this, &NxMouse::onGameStart));
}

// ---- step

void NxMouse::update() {
    // Kept before updatePositions overwrites x and y. These are world positions, so a scrolling
    // camera changes them even while the mouse rests.
    _prevX = x;
    _prevY = y;
    const Float localX = NxG::game ? NxG::game->get_mouseX() : 0;
    const Float localY = NxG::game ? NxG::game->get_mouseY() : 0;
    setGlobalScreenPosition(localX, localY);
    updatePositions();
    // The container takes the position before the scale mode's scale is divided out. With a scale
    // of 2 and the mouse at 300, the container goes to 300 while _globalScreenX becomes 150. A
    // hidden container is not moved until it is visible again.
    if (visible && cursorContainer) {
        cursorContainer->set_x(localX);
        cursorContainer->set_y(localY);
    }
    // Must follow updatePositions: a button that sees its press or release reads the screen
    // position of this step.
    for (NxMouseButton* button : {_leftButton.get(), _middleButton.get(), _rightButton.get()})
        if (button) button->update();
    // A wheel value lasts one step. A delta of 3 arriving before an update survives it, because
    // the flag is set, and that update clears only the flag; the next one, if no new event came,
    // sets wheel to 0. Clearing both at once would hide the turn from the step.
    if (!_wheelUsed) wheel = 0;
    _wheelUsed = false;
}

bool NxMouse::edgesToShow() const {
    // Set from the wheel event until the next update, so it marks a turn no step has had yet.
    if (_wheelUsed) return true;
    for (const NxMouseButton* button : {_leftButton.get(), _middleButton.get(), _rightButton.get()})
        if (button && button->edgesToShow()) return true;
    return false;
}

// Only the buttons are reset; the wheel, the position and the cursor keep their values.
void NxMouse::reset() {
    for (NxMouseButton* button : {_leftButton.get(), _middleButton.get(), _rightButton.get()})
        if (button) button->reset();
}

// ---- events

void NxMouse::onGameStart() {
    // Setting the same value still has an effect: the setter runs showCursor or hideCursor, and
    // the former loads the default image if none was loaded before the start.
    set_visible(visible);
}

void NxMouse::onMouseWheel(display::MouseEvent& event) {
    if (!enabled) return;
    _wheelUsed = true;
    wheel = event.delta;
}

void NxMouse::onMouseLeave(display::Event&) {
    // The left button keeps its state when the pointer leaves. The other two go through onUp, so
    // nothing is released while the mouse is disabled.
    if (_rightButton) _rightButton->onUp();
    if (_middleButton) _middleButton->onUp();
}

// ---- cursor

static Ref<display::Bitmap> bitmapOf(Ref<display::BitmapData> data) {
    return make<display::Bitmap>(std::move(data));
}

void NxMouse::load(const rt::Dynamic& graphic, Float scale, Int xOffset, Int yOffset) {
    // The old image has to leave the container before _cursor is replaced, or it would go on being
    // drawn beside the new one.
    if (_cursor) NxDestroyUtil::removeChild(cursorContainer, _cursor);
    // A text is tried as a bitmap class name first, so a class wins over an asset with the same
    // name.
    if (graphic.isString() && NxBitmapClass::exists(graphic.toString()))
        _cursor = bitmapOf(NxBitmapClass::create(graphic.toString()));
    else if (graphic.isString())
        _cursor = bitmapOf(NxBitmapClass::loadAsset(graphic.toString()));
    else if (Ref<display::BitmapData> data = graphic.as<display::BitmapData>())
        _cursor = bitmapOf(data);
    else
        _cursor = bitmapOf(NxBitmapClass::create(NxBitmapClass::GraphicCursor));
    // The offset is in the container's units and is not multiplied by scale. To put the image's
    // pixel 8, 8 under the pointer at scale 2, pass -16, -16.
    _cursor->set_x(xOffset);
    _cursor->set_y(yOffset);
    _cursor->set_scaleX(scale);
    _cursor->set_scaleY(scale);
    if (cursorContainer) cursorContainer->addChild(_cursor);
}

void NxMouse::showCursor() {
    // The container is not touched on this path; showSystemCursor has hidden it when the setting
    // was turned on.
    if (useSystemCursor) {
        display::Mouse::show();
        return;
    }
    // The default image is loaded only when a cursor is first shown without one.
    if (!_cursor) load();
    if (cursorContainer) cursorContainer->set_visible(true);
    display::Mouse::hide();
}

// Hides the system cursor as well, so an invisible mouse shows neither of the two, whatever
// useSystemCursor says.
void NxMouse::hideCursor() {
    if (cursorContainer) cursorContainer->set_visible(false);
    display::Mouse::hide();
}

void NxMouse::showSystemCursor() {
    if (cursorContainer) cursorContainer->set_visible(false);
    display::Mouse::show();
}

void NxMouse::hideSystemCursor() {
    display::Mouse::hide();
    // The image comes back only if the mouse is meant to be visible; otherwise no cursor is left.
    if (visible && cursorContainer) cursorContainer->set_visible(true);
}

Bool NxMouse::set_useSystemCursor(Bool value) {
    value ? showSystemCursor() : hideSystemCursor();
    return useSystemCursor = value;
}

Bool NxMouse::set_visible(Bool value) {
    value ? showCursor() : hideCursor();
    return visible = value;
}

// ---- focus

// The engine's cursor stands still while the game pauses for the focus (NxG::autoPause): the
// system's shows meanwhile. The buttons' part runs at every focus change.

void NxMouse::onFocusLost() {
    if (!NxG::autoPause) return;
    _cursorSwappedForFocus = true;
    // Saved before set_visible(false) overwrites visible.
    _visibleWhenFocusLost = visible;
    if (visible) set_visible(false);
    // Has to come last, because set_visible(false) hides the system cursor too.
    display::Mouse::show();
}

void NxMouse::onFocus() {
    // A button seen down may have gone up over another window; a press no step has shown yet was
    // made on this one (a click that brought the focus) and stays.
    for (NxMouseButton* button : {_leftButton.get(), _middleButton.get(), _rightButton.get()})
        if (button && button->endsDown() && !button->edgesToShow()) button->release();
    // Undone whatever autoPause says now: a video may have turned it off meanwhile.
    if (!std::exchange(_cursorSwappedForFocus, false)) return;
    // set_visible goes second so that visibility has the last word. With useSystemCursor on and a
    // remembered visible of false, this call shows the system cursor and the next hides it. With
    // it off, visible is still false here if the focus loss hid the cursor, so the container
    // appears only through the next call.
    set_useSystemCursor(useSystemCursor);
    set_visible(_visibleWhenFocusLost);
}

RT_REFLECT(NxMouse, "nexus.input.mouse.NxMouse", NxPointer) {
    r.field("enabled", &NxMouse::enabled);
    r.field("wheel", &NxMouse::wheel);
    r.property("visible", &NxMouse::visible, &NxMouse::set_visible);
    r.property("useSystemCursor", &NxMouse::useSystemCursor, &NxMouse::set_useSystemCursor);
    r.computed("pressed", &NxMouse::get_pressed, nullptr);
    r.computed("justPressed", &NxMouse::get_justPressed, nullptr);
    r.computed("justReleased", &NxMouse::get_justReleased, nullptr);
    // Repeats the defaults of the C++ declaration; a change to one has to be made in both.
    r.method("load", &NxMouse::load, rt::defaults(nullptr, 1.0, 0, 0));
    r.method("reset", &NxMouse::reset);
    r.method("destroy", &NxMouse::destroy);
}
