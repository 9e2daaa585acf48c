/*
 * Registers Watch with reflection; the defaults after the title must match those of construct in
 * the header.
 */
#include "nexus/system/debug/watch/Watch.h"

RT_REFLECT(Watch, "nexus.system.debug.watch.Watch", Window) {
    r.factoryWith<std::string, Ref<display::BitmapData>, Float, Float, bool, Ref<display::Rectangle>, bool,
                  bool>(
        rt::defaults(Ref<display::BitmapData>(), 0.0, 0.0, true, Ref<display::Rectangle>(), false, true));
}
