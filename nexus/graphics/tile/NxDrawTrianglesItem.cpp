/*
 * Draws a batch of indexed, textured triangles on the camera's canvas as one bitmap fill, and
 * empties its arrays on reset so the item can be filled again.
 */
#include "nexus/graphics/tile/NxDrawTrianglesItem.h"

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/graphics/NxGraphic.h"
#include "platform/display/Sprite.h"

void NxDrawTrianglesItem::construct() {
    type = NxDrawItemType::TRIANGLES;
}

void NxDrawTrianglesItem::reset() {
    NxDrawBaseItem::reset();
    // Clearing keeps each vector's capacity, so a refill up to the earlier size allocates nothing.
    vertices.clear();
    indices.clear();
    uvtData.clear();
    colors.clear();
    verticesPosition = indicesPosition = colorsPosition = 0;
}

void NxDrawTrianglesItem::render(NxCamera* camera) {
    // The count is indices divided by 3, rounded down: 2 indices give 0 and stop here, while 5
    // give 1 and all 5 go on to drawTriangles.
    if (!NxG::renderTile || get_numTriangles() <= 0) return;
    if (!graphics || !graphics->bitmap || graphics->bitmap->disposed() || !camera->canvas) return;
    display::Graphics& g = *camera->canvas->graphics;
    g.beginBitmapFill(graphics->bitmap, nullptr, true, camera->antialiasing || antialiasing);
    g.drawTriangles(vertices, &indices, &uvtData, display::TriangleCulling::NONE);
    g.endFill();
    NxDrawBaseItem::render(camera);
}

RT_REFLECT(NxDrawTrianglesItem, "nexus.graphics.tile.NxDrawTrianglesItem", NxDrawBaseItem) {
    r.factory();
    r.field("verticesPosition", &NxDrawTrianglesItem::verticesPosition);
    r.field("indicesPosition", &NxDrawTrianglesItem::indicesPosition);
    r.field("colorsPosition", &NxDrawTrianglesItem::colorsPosition);
    r.computed("numTriangles", &NxDrawTrianglesItem::get_numTriangles, nullptr);
    r.method("get_numTriangles", &NxDrawTrianglesItem::get_numTriangles);
    r.method("reset", &NxDrawTrianglesItem::reset);
}
