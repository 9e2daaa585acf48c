/*
 * Exposes the pause flag and the single-step request to reflection by name.
 */
#include "nexus/system/frontEnds/VCRFrontEnd.h"

RT_REFLECT(VCRFrontEnd, "nexus.system.frontEnds.VCRFrontEnd", rt::Object) {
    r.field("paused", &VCRFrontEnd::paused);
    r.field("stepRequested", &VCRFrontEnd::stepRequested);
}
