/*
 * Registers the overlay's class with a factory that takes no arguments.
 */
#include "nexus/system/debug/NxDebugger.h"

RT_REFLECT(NxDebugger, "nexus.system.debug.NxDebugger", display::DisplayObject) {
    r.factory();
}
