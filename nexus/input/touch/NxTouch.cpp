/*
 * Follows one touch as a pointer with an input of its own. setXY takes stage coordinates through
 * the game object's space to game pixels and the positions derived from them; update then moves
 * the input on and records a press or lists a swipe. recycle lets the same object serve another
 * touch.
 */
#include "nexus/input/touch/NxTouch.h"

#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "nexus/input/mouse/NxSwipe.h"

void NxTouch::construct(Int touchX, Int touchY, Int pointID) {
    justPressedTimeInTicks = -1;
    justPressedPosition = NxPoint::get();
    flashPoint = make<display::Point>();
    input = make<NxInput>(pointID);
    // Needs flashPoint, which carries the conversion; without it or a game, stage coordinates are
    // used unconverted.
    setXY(touchX, touchY);
}

void NxTouch::setXY(Int stageX, Int stageY) {
    if (flashPoint) flashPoint->setTo(stageX, stageY);
    Float localX = stageX;
    Float localY = stageY;
    if (NxG::game && flashPoint) {
        Ref<display::Point> local = NxG::game->globalToLocal(*flashPoint);
        localX = local->x;
        localY = local->y;
    }
    setGlobalScreenPosition(localX, localY);
    updatePositions();
}

void NxTouch::recycle(Int touchX, Int touchY, Int pointID) {
    setXY(touchX, touchY);
    if (!input) return;
    // Swipes receive the id by value, so those already listed keep that of the earlier touch.
    input->ID = pointID;
    input->reset();
}

void NxTouch::update() {
    if (!input) return;
    // Comes before the tests, which read the new state. The position is that of the last setXY.
    input->update();
    if (input->get_justPressed()) {
        if (justPressedPosition) justPressedPosition->set(screenX, screenY);
        justPressedTimeInTicks = NxG::game ? NxG::game->ticks : 0;
    } else if (input->get_justReleased()) {
        NxSwipe::recordRelease(input->ID, *this, justPressedPosition, justPressedTimeInTicks);
    }
}

void NxTouch::destroy() {
    input = nullptr;
    if (justPressedPosition) justPressedPosition->put();
    justPressedPosition = nullptr;
    flashPoint = nullptr;
}

RT_REFLECT(NxTouch, "nexus.input.touch.NxTouch", NxPointer) {
    r.field("input", &NxTouch::input);
    r.field("justPressedPosition", &NxTouch::justPressedPosition);
    r.field("justPressedTimeInTicks", &NxTouch::justPressedTimeInTicks);
    r.computed("justReleased", &NxTouch::get_justReleased, nullptr);
    r.computed("pressed", &NxTouch::get_pressed, nullptr);
    r.computed("justPressed", &NxTouch::get_justPressed, nullptr);
    r.method("destroy", &NxTouch::destroy);
}
