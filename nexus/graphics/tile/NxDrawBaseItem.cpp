/*
 * Holds the batch counter and the parts of reset and render that the kinds of draw items share.
 * NxDrawQuadsItem calls this reset before clearing its vertices, and this render last, so a batch
 * it leaves early is not counted.
 */
#include "nexus/graphics/tile/NxDrawBaseItem.h"

#include "nexus/NxCamera.h"
#include "nexus/graphics/NxGraphic.h"

Int NxDrawBaseItem::drawCalls = 0;

void NxDrawBaseItem::reset() {
    // Lets go of the graphic, which an item waiting in a free list would otherwise keep alive.
    graphics = nullptr;
    antialiasing = false;
    nextTyped = nullptr;
    next = nullptr;
}

void NxDrawBaseItem::render(NxCamera* camera) {
    (void)camera;
    ++drawCalls;
}

RT_REFLECT(NxDrawBaseItem, "nexus.graphics.tile.NxDrawBaseItem", rt::Object) {
    r.staticField("drawCalls", &NxDrawBaseItem::drawCalls);
    r.field("nextTyped", &NxDrawBaseItem::nextTyped);
    r.field("next", &NxDrawBaseItem::next);
    r.field("graphics", &NxDrawBaseItem::graphics);
    r.field("antialiasing", &NxDrawBaseItem::antialiasing);
    r.field("colored", &NxDrawBaseItem::colored);
    r.field("hasColorOffsets", &NxDrawBaseItem::hasColorOffsets);
    r.field("blending", &NxDrawBaseItem::blending);
    r.method("reset", &NxDrawBaseItem::reset);
    r.method("render", &NxDrawBaseItem::render);
}
