/*
 * Registers Tracker with reflection as a kind of Watch, with defaults for every constructor
 * argument but the title.
 */
#include "nexus/system/debug/watch/Tracker.h"

RT_REFLECT(Tracker, "nexus.system.debug.watch.Tracker", Watch) {
    r.factoryWith<std::string, Ref<display::BitmapData>, Float, Float, bool, Ref<display::Rectangle>, bool,
                  bool>(
        rt::defaults(Ref<display::BitmapData>(), 0.0, 0.0, true, Ref<display::Rectangle>(), false, true));
}
