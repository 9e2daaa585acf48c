/*
 * Sets up the mover's name, shortcut, button and cursor, and copies the pointer's position.
 */
#include "nexus/system/debug/interaction/tools/Mover.h"

#include "nexus/system/debug/DebuggerGraphics.h"
#include "nexus/system/debug/interaction/Interaction.h"

RT_REFLECT(Mover, "nexus.system.debug.interaction.tools.Mover", Tool) {
    r.factory();
}

Ref<Tool> Mover::init(const Ref<Interaction>& brain) {
    Tool::init(brain);
    // A point of its own, so later pointer movement does not change it; (0, 0) without a window or
    // pointer.
    _lastCursorPosition = brain && brain->nexusPointer
                              ? make<NxPoint>(brain->nexusPointer->x, brain->nexusPointer->y)
                              : make<NxPoint>(0, 0);
    _name = "Mover";
    // Must precede setButton, which builds the tooltip "Mover (Shift)" from name and shortcut.
    _shortcut = "Shift";
    setButton<GraphicMoverTool>();
    setCursor(make<GraphicMoverTool>(0, 0));
    return selfAs<Tool>();
}
