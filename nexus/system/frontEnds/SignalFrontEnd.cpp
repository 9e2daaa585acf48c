/*
 * Creates the engine's signals and registers each under its member name; nothing is dispatched
 * here. A new signal needs a line in both places: without the first its reference stays null,
 * without the second it is not reflected.
 */
#include "nexus/system/frontEnds/SignalFrontEnd.h"

// Has to run before anything subscribes or dispatches. A second run would put new signals in place
// and leave earlier listeners on the old ones.
void SignalFrontEnd::construct() {
    preStateSwitch = make<NxSignal0>();
    postStateSwitch = make<NxSignal0>();
    preStateCreate = make<NxSignal1<Ref<NxState>>>();
    gameResized = make<NxSignal2<Int, Int>>();
    preGameReset = make<NxSignal0>();
    postGameReset = make<NxSignal0>();
    preGameStart = make<NxSignal0>();
    postGameStart = make<NxSignal0>();
    preUpdate = make<NxSignal0>();
    postUpdate = make<NxSignal0>();
    preDraw = make<NxSignal0>();
    postDraw = make<NxSignal0>();
    focusGained = make<NxSignal0>();
    focusLost = make<NxSignal0>();
}

// Registered as fields, so code that replaces one by name also drops its listeners.
RT_REFLECT(SignalFrontEnd, "nexus.system.frontEnds.SignalFrontEnd", rt::Object) {
    r.field("preStateSwitch", &SignalFrontEnd::preStateSwitch);
    r.field("postStateSwitch", &SignalFrontEnd::postStateSwitch);
    r.field("preStateCreate", &SignalFrontEnd::preStateCreate);
    r.field("gameResized", &SignalFrontEnd::gameResized);
    r.field("preGameReset", &SignalFrontEnd::preGameReset);
    r.field("postGameReset", &SignalFrontEnd::postGameReset);
    r.field("preGameStart", &SignalFrontEnd::preGameStart);
    r.field("postGameStart", &SignalFrontEnd::postGameStart);
    r.field("preUpdate", &SignalFrontEnd::preUpdate);
    r.field("postUpdate", &SignalFrontEnd::postUpdate);
    r.field("preDraw", &SignalFrontEnd::preDraw);
    r.field("postDraw", &SignalFrontEnd::postDraw);
    r.field("focusGained", &SignalFrontEnd::focusGained);
    r.field("focusLost", &SignalFrontEnd::focusLost);
}
