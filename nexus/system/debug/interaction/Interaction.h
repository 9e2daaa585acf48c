#pragma once
// The debugger window "Tools": owns the interaction tools and their buttons, the tool in use
// and the selected game objects; swaps the mouse cursor for the active tool's icon, turns
// stage positions into game positions, tracks keys, and after every engine draw lets each
// tool draw and outlines the selection. Every listener reaches it weakly; destroy takes
// them all off.
//
// Sections: construction, tools and cursors, queries, event handlers, destroy.

#include <map>
#include <vector>

#include "nexus/NxObject.h"
#include "nexus/group/NxTypedGroup.h"
#include "nexus/input/mouse/NxPointer.h"
#include "nexus/math/NxPoint.h"
#include "nexus/system/debug/Window.h"
#include "nexus/system/debug/interaction/tools/Tool.h"
#include "nexus/util/NxSignal.h"
#include "platform/display/Graphics.h"

class Interaction : public Window {
    RT_CLASS(Interaction)

    Ref<Tool> activeTool;
    Ref<NxTypedGroup<NxObject>> selectedItems;
    Ref<NxPoint> nexusPointer;
    bool pointerJustPressed = false;
    bool pointerJustReleased = false;
    bool pointerPressed = false;
    bool shouldDrawItemsSelection = true;
    // Weak: the window usually lives inside the container it was given.
    WeakRef<display::Sprite> _container;
    Ref<display::Sprite> _customCursor;
    std::vector<Ref<Tool>> _tools;
    Int _turn = 2;
    std::map<Int, bool> _keysDown;
    std::map<Int, Int> _keysUp;
    bool _wasMouseVisible = false;
    bool _wasUsingSystemCursor = false;
    bool _debuggerInteraction = false;
    Ref<NxPointer> _nexusPointer;

    void construct(const Ref<display::Sprite>& container = nullptr);

    void addTool(const Ref<Tool>& tool);
    Int countToolsWithUIButton() const;
    void setActiveTool(const Ref<Tool>& tool);
    void registerCustomCursor(const std::string& name, const Ref<display::BitmapData>& icon);
    void updateCustomCursors();
    void setToolsCursorVisibility(bool value);
    void setSystemCursorVisibility(bool value);
    void saveSystemCursorInfo();
    void restoreSystemCursor();

    bool isActive() const;
    bool isInUse() const;
    bool keyPressed(Int keyCode) const;
    static bool belongsToDebugger(const display::DisplayObject* object);
    // The shared drawing surface, cleared, when the engine blits; null otherwise.
    Ref<display::Graphics> getDebugGraphics();
    // Copies the shared drawing sprite into the main camera's buffer when blitting.
    static void blitDebugGraphics();
    void drawItemsSelection();

    void destroy() override;

    void postDraw();
    void handleDebuggerVisibilityChanged();
    void updateMouse(display::Event& event);
    void handleMouseClick(display::Event& event);
    void handleKeyEvent(display::Event& event);
    void handleMouseInDebugger(display::Event& event);

private:
    WeakRef<display::Stage> interactionStage_;
    // The engine-wide signals' listeners, each of its own identity, so a window made later at
    // the same address is never taken for one dropped without destroy.
    NxListener<> postDrawListener_;
    NxListener<> visibilityListener_;
};
