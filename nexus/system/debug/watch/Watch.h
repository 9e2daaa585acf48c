#pragma once
// A debugger window kind with nothing of its own yet; it takes the window's arguments.

#include "nexus/system/debug/Window.h"

class Watch : public Window {
    RT_CLASS(Watch)

    void construct(const std::string& title = "", const Ref<display::BitmapData>& icon = nullptr,
                   Float width = 0, Float height = 0, bool resizable = true,
                   const Ref<display::Rectangle>& bounds = nullptr, bool closable = false,
                   bool alwaysOnTop = true) {
        Window::construct(title, icon, width, height, resizable, bounds, closable, alwaysOnTop);
    }
};
