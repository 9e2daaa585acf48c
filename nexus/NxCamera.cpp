#include "nexus/NxCamera.h"

#include "nexus/NxG.h"
#include "runtime/Reflect.h"

ArrayRef<Ref<NxCamera>> NxCamera::_defaultCameras = rt::newArray<Ref<NxCamera>>();
Float NxCamera::defaultZoom = 1;

void NxCamera::construct() {
    NxBasic::construct();
    scroll = NxPoint::get();
    width = NxG::width;
    height = NxG::height;
    zoom = initialZoom = defaultZoom;
    viewOffsetWidth = NxG::width;
    viewOffsetHeight = NxG::height;
}

RT_REFLECT(NxCamera, "nexus.NxCamera", NxBasic) {
    r.staticField("_defaultCameras", &NxCamera::_defaultCameras);
    r.field("scroll", &NxCamera::scroll);
    r.field("x", &NxCamera::x);
    r.field("y", &NxCamera::y);
    r.field("width", &NxCamera::width);
    r.field("height", &NxCamera::height);
    r.field("zoom", &NxCamera::zoom);
    r.field("initialZoom", &NxCamera::initialZoom);
    r.field("viewOffsetX", &NxCamera::viewOffsetX);
    r.field("viewOffsetY", &NxCamera::viewOffsetY);
    r.field("viewOffsetWidth", &NxCamera::viewOffsetWidth);
    r.field("viewOffsetHeight", &NxCamera::viewOffsetHeight);
    r.field("pixelPerfectRender", &NxCamera::pixelPerfectRender);
    r.staticField("defaultZoom", &NxCamera::defaultZoom);
    r.field("bgColor", &NxCamera::bgColor);
    r.field("useBgAlphaBlending", &NxCamera::useBgAlphaBlending);
}
