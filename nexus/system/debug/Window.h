#pragma once
// The base of the debugger's panels: a box with a title bar to drag it by, an optional
// resize handle and close button, kept inside optional bounds. Windows without a close
// button take ids 0, 1, 2, ... and read whether they start visible from the save's
// "windowSettings". Driven only by the display framework's frame and mouse events, each
// reaching the window through a weak reference.
//
// Sections: construction, layout, save data, pointer handlers.

#include <optional>
#include <string>

#include "nexus/system/ui/NxSystemButton.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Point.h"
#include "platform/display/Rectangle.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"

namespace display {
class Stage;
}

class Window : public display::Sprite {
    RT_CLASS(Window)

    // Windows without a close button made so far; only grows.
    static Int WINDOW_AMOUNT;

    Ref<display::Point> minSize;
    Ref<display::Point> maxSize;
    Int _width = 0;
    Int _height = 0;
    Ref<display::Rectangle> _bounds;
    Ref<display::Bitmap> _background;
    Ref<display::Bitmap> _header;
    Ref<display::Bitmap> _shadow;
    Ref<display::TextField> _title;
    Ref<display::Bitmap> _handle;
    Ref<display::Bitmap> _icon;
    Ref<NxSystemButton> _closeButton;
    bool _overHeader = false;
    bool _overHandle = false;
    Ref<display::Point> _drag;
    bool _dragging = false;
    bool _resizing = false;
    bool _resizable = true;
    bool _closable = false;
    bool _alwaysOnTop = true;
    Int _id = 0;

    void construct(const std::string& title = "", const Ref<display::BitmapData>& icon = nullptr,
                   Float width = 0, Float height = 0, bool resizable = true,
                   const Ref<display::Rectangle>& bounds = nullptr, bool closable = false,
                   bool alwaysOnTop = true);

    // Releases the window's parts and stops its listening; the icon and the place in the
    // parent stay, the owner takes the window out.
    virtual void destroy();

    void resize(Float width, Float height);
    void reposition(Float x, Float y);
    void updateBounds(const Ref<display::Rectangle>& bounds);
    void updateSize();
    void bound();
    void close();

    static void initSaveData();
    void loadSaveData();

    void init(display::Event& event);
    void onMouseDown(display::Event& event);
    void onMouseUp(display::Event& event);
    void onMouseMove(display::Event& event);

private:
    // The stage the pointer listeners went on, so destroy takes them off that one.
    WeakRef<display::Stage> listenedStage_;
};
