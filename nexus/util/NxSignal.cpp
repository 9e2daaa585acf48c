/*
 * Issues listener tokens and registers the base and zero-value signals for reflection.
 */
#include "nexus/util/NxSignal.h"

std::uint64_t NxListenerKey::nextToken() {
    // The first token is 1, because 0 marks a key without one.
    static std::uint64_t counter = 0;
    return ++counter;
}

RT_REFLECT(NxBaseSignal, "nexus.util.NxBaseSignal", rt::Object) {
    r.field("processingListeners", &NxBaseSignal::processingListeners);
    r.method("destroy", &NxBaseSignal::destroy);
}

RT_REFLECT(NxSignal0, "nexus.util.NxSignal0", NxBaseSignal) {
    r.method("dispatch", &NxSignal0::dispatch0);
    r.method("dispatch0", &NxSignal0::dispatch0);
    r.method("destroy", &NxSignal0::destroy);
    r.factory();
}
