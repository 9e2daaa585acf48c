/*
 * Gives a widget page its start and its link to the owning menu, and holds the static helpers for
 * events and hit tests. The geometry helpers choose a camera through cameraOf and add its scroll
 * times the object's scroll factor, so mouse, rectangle and view range are comparable in one
 * space.
 */
#include "ui/NxUI.h"

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/input/mouse/NxMouse.h"
#include "runtime/Error.h"
#include "ui/NxUIState.h"
#include "ui/NxUITabMenu.h"

void NxUI::construct(const rt::Dynamic& layout, const Ref<NxUITabMenu>& owner) {
    if (!layout.isNull()) throw rt::Error("A widget page is built in code: its layout must be null");
    NxSpriteGroup::construct();
    _owner = owner;
}

void NxUI::event(const std::string& name, const rt::Dynamic& sender, const rt::Dynamic& data,
                 const rt::Dynamic& params) {
    if (auto state = std::dynamic_pointer_cast<NxUIState>(NxG::get_state()))
        state->getEvent(name, sender, data, params);
}

namespace {

// The result can still be null when there is no main camera, so callers test it.
Ref<NxCamera> cameraOf(const NxObject& object) {
    const auto& cameras = object.get_cameras();
    if (cameras && !cameras->empty() && (*cameras)[0]) return (*cameras)[0];
    return NxG::camera;
}

} // namespace

void NxUI::mousePosition(const NxObject& object, Float& outX, Float& outY) {
    // Without a mouse the point stays far outside any ordinary rectangle, so hit tests fail.
    outX = outY = -1e9;
    if (!NxG::mouse) return;
    Ref<NxCamera> camera = cameraOf(object);
    NxPoint* screen = NxG::mouse->getScreenPosition(camera, NxPointer::cachedPoint());
    outX = screen->x;
    outY = screen->y;
    if (camera && camera->scroll && object.scrollFactor) {
        // Screen x 50 with scroll 200 and factor 0.5 gives 150.
        outX += camera->scroll->x * object.scrollFactor->x;
        outY += camera->scroll->y * object.scrollFactor->y;
    }
}

Bool NxUI::mouseIn(const NxObject& object, Float x, Float y, Float width, Float height) {
    if (!object.visible) return false;
    Float mx = 0, my = 0;
    mousePosition(object, mx, my);
    // Right and bottom edges are excluded, so two touching rectangles never both contain the
    // mouse.
    return mx >= x && mx < x + width && my >= y && my < y + height;
}

void NxUI::viewRange(const NxObject& object, Float& top, Float& height) {
    Ref<NxCamera> camera = cameraOf(object);
    top = 0;
    height = camera ? camera->height : NxG::height;
    if (camera && camera->scroll && object.scrollFactor) top = camera->scroll->y * object.scrollFactor->y;
}

RT_REFLECT(NxUI, "nexus.ui.NxUI", NxSpriteGroup) {
    r.field("name", &NxUI::name);
}
