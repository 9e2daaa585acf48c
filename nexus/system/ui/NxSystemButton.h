#pragma once
// The debugger's small icon button: a display-list sprite beside the game, driven by the
// framework's mouse events. A click completes when a press that landed on the button is
// released over it (the press may be released elsewhere first). Hover dims it by 0.2; in
// toggle mode the toggled state shows as alpha 0.3.

#include <functional>

#include "nexus/util/INxDestroyable.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Sprite.h"

class NxSystemButton : public display::Sprite, public INxDestroyable {
    RT_CLASS(NxSystemButton)

    std::function<void()> upHandler;
    bool enabled = true;
    bool toggleMode = false;
    bool toggled = false; // written through set_toggled
    Ref<display::Bitmap> _icon;
    bool _mouseDown = false;

    void construct(const Ref<display::BitmapData>& icon = nullptr, std::function<void()> upHandler = nullptr,
                   bool toggleMode = false);

    void changeIcon(const Ref<display::BitmapData>& icon);
    bool set_toggled(bool value);
    // Removes the four listeners and drops the icon and the handler; the owner takes the
    // button out of its parent.
    void destroy() override;

    void onMouseUp(display::Event& event);
    void onMouseDown(display::Event& event);
    void onMouseOut(display::Event& event);
    void onMouseOver(display::Event& event);
};
