/*
 * Registers ProbeState with a factory, so InputHarness can start with it.
 */
#include "InputHarness.h"

RT_REFLECT(ProbeState, "test.input.ProbeState", NxState) {
    r.factory();
}
