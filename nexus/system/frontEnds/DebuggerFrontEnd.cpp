/*
 * Sets the debugger settings' starting values and registers them by name; visible is a plain
 * field, so writing it dispatches nothing.
 */
#include "nexus/system/frontEnds/DebuggerFrontEnd.h"

void DebuggerFrontEnd::construct() {
    precision = 3;
    visibilityChanged = make<NxSignal0>();
    visible = false;
}

RT_REFLECT(DebuggerFrontEnd, "nexus.system.frontEnds.DebuggerFrontEnd", rt::Object) {
    r.field("precision", &DebuggerFrontEnd::precision);
    r.field("visibilityChanged", &DebuggerFrontEnd::visibilityChanged);
    r.field("visible", &DebuggerFrontEnd::visible);
}
