#pragma once
// The mouse (NxG::mouse): once per step it turns the pointer's place in the game object into
// the pointer's coordinates, it owns the three buttons, turns wheel events into a per-step
// wheel value, and shows the cursor: an image that follows the pointer inside the cursor
// container, or the system cursor.
//
// Sections: construction and destroy, step, events, cursor, focus.

#include "nexus/input/INxInputManager.h"
#include "nexus/input/NxStageListeners.h"
#include "nexus/input/mouse/NxMouseButton.h"
#include "nexus/input/mouse/NxPointer.h"
#include "runtime/Dynamic.h"

namespace display {
class Bitmap;
class BitmapData;
class DisplayObjectContainer;
class MouseEvent;
} // namespace display

class NxMouse : public NxPointer, public INxInputManager {
    RT_CLASS(NxMouse)

    Bool enabled = true; // button and wheel events are taken only while set
    Int wheel = 0;       // the wheel delta of this step (the last event's, not a sum)
    Ref<display::DisplayObjectContainer> cursorContainer;
    Bool visible = true;          // written through set_visible
    Bool useSystemCursor = false; // written through set_useSystemCursor
    Ref<NxMouseButton> _leftButton;
    Ref<NxMouseButton> _middleButton;
    Ref<NxMouseButton> _rightButton;
    Ref<display::Bitmap> _cursor;
    Ref<display::BitmapData> _cursorBitmapData; // released by destroy
    Bool _wheelUsed = false;
    Bool _visibleWhenFocusLost = true;
    Bool _cursorSwappedForFocus = false; // the system cursor shown for a focus loss
    Int _prevX = 0;
    Int _prevY = 0;

    // The container is made transparent to the mouse; listeners go on the application's stage.
    void construct(Ref<display::DisplayObjectContainer> cursorContainer);
    void destroy() override;

    virtual void update() override;
    void reset() override;
    void onFocus() override;
    void onFocusLost() override;
    // A button's edge, or a wheel turn, no step has seen.
    bool edgesToShow() const override;
    void onGameStart();

    void onMouseWheel(display::MouseEvent& event);
    void onMouseLeave(display::Event& event);

    // Replaces the cursor image. graphic: null for the engine's cursor, a bitmap class's
    // dotted name, an asset id, or bitmap data; anything else gives the engine's cursor.
    void load(const rt::Dynamic& graphic = rt::Dynamic(), Float scale = 1, Int xOffset = 0, Int yOffset = 0);
    void showCursor();
    void hideCursor();
    void showSystemCursor();
    void hideSystemCursor();
    Bool set_useSystemCursor(Bool value);
    Bool set_visible(Bool value);

    // The left button's states.
    Bool get_pressed() const { return _leftButton && _leftButton->get_pressed(); }
    Bool get_justPressed() const { return _leftButton && _leftButton->get_justPressed(); }
    Bool get_justReleased() const { return _leftButton && _leftButton->get_justReleased(); }

private:
    NxStageListeners _listeners;
};
