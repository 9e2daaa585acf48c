/*
 * Lets stage presses and releases through to the base input only while the mouse is enabled, and
 * reacts to them in update, not in the event. A press seen there stores the mouse's screen
 * position and the tick; a release seen there passes both on as the start of a swipe. The mouse
 * must therefore have its new position before its buttons are updated.
 */
#include "nexus/input/mouse/NxMouseButton.h"

#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "nexus/input/mouse/NxMouse.h"
#include "nexus/input/mouse/NxSwipe.h"

void NxMouseButton::construct(Int id) {
    justPressedTimeInTicks = -1;
    justPressedPosition = NxPoint::get();
    NxInput::construct(id);
}

static Bool mouseEnabled() {
    return NxG::mouse && NxG::mouse->enabled;
}

void NxMouseButton::onDown(display::Event&) {
    if (mouseEnabled()) press();
}

void NxMouseButton::onUp(display::Event*) {
    if (mouseEnabled()) releaseTap();
}

void NxMouseButton::update() {
    // The base moves the state on first; the tests below need the state of this step.
    NxInput::update();
    const Int ticks = NxG::game ? NxG::game->ticks : 0;
    if (current == NxInputState::JUST_PRESSED) {
        if (justPressedPosition && NxG::mouse)
            justPressedPosition->set(NxG::mouse->screenX, NxG::mouse->screenY);
        justPressedTimeInTicks = ticks;
    } else if (current == NxInputState::JUST_RELEASED && NxG::mouse) {
        NxSwipe::recordRelease(ID, *NxG::mouse, justPressedPosition, justPressedTimeInTicks);
    }
}

void NxMouseButton::destroy() {
    // Hands the point back to the pool once; with the field cleared, a second destroy does not
    // return it again.
    if (justPressedPosition) justPressedPosition->put();
    justPressedPosition = nullptr;
}

Ref<NxMouseButton> NxMouseButton::getByID(Int id) {
    if (!NxG::mouse) return nullptr;
    switch (id) {
    case LEFT:
        return NxG::mouse->_leftButton;
    case MIDDLE:
        return NxG::mouse->_middleButton;
    case RIGHT:
        return NxG::mouse->_rightButton;
    }
    return nullptr;
}

RT_REFLECT(NxMouseButton, "nexus.input.mouse.NxMouseButton", NxInput) {
    r.field("justPressedPosition", &NxMouseButton::justPressedPosition);
    r.field("justPressedTimeInTicks", &NxMouseButton::justPressedTimeInTicks);
    r.method("destroy", &NxMouseButton::destroy);
}
