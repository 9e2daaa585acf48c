/*
 * Prepares the selection tool and, while a selection is under way, outlines its area on the
 * window's shared drawing surface.
 */
#include "nexus/system/debug/interaction/tools/Pointer.h"

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/system/debug/DebuggerGraphics.h"
#include "nexus/system/debug/interaction/Interaction.h"

RT_REFLECT(Pointer, "nexus.system.debug.interaction.tools.Pointer", Tool) {
    r.factory();
}

void Pointer::construct() {
    // draw reads the area without a null check, so it is made before anything else.
    _selectionArea = make<NxRect>(0, 0, 0, 0);
    _selectionHappening = false;
    Tool::construct();
}

Ref<Tool> Pointer::init(const Ref<Interaction>& brain) {
    Tool::init(brain);
    // Set before the button and cursor, which both use the name.
    _name = "Pointer";
    setButton<GraphicCursorCross>();
    setCursor(make<GraphicCursorCross>(0, 0));
    return selfAs<Tool>();
}

void Pointer::draw() {
    auto brain = _brain.lock();
    if (!brain) return;
    auto g = brain->getDebugGraphics();
    if (!g) return;
    if (_selectionHappening && NxG::camera) {
        g->lineStyle(0.9, 0xBB0000);
        // Subtracting the scroll turns game positions into camera positions: x 150 with a scroll
        // of 100 is drawn at 50.
        g->drawRect(_selectionArea->x - NxG::camera->scroll->x, _selectionArea->y - NxG::camera->scroll->y,
                    _selectionArea->width, _selectionArea->height);
    }
    Interaction::blitDebugGraphics();
}
