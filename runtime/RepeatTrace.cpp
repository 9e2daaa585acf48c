/*
 * Ends a run, logging its repeat count under the position hold() saved.
 */
#include "runtime/RepeatTrace.h"

namespace rt {

void RepeatTrace::end() {
    if (!holding_) return;
    holding_ = false;
    if (repeats_ > 0) trace(file_, line_, concat("repeated ", repeats_, " more times"));
    repeats_ = 0;
}

} // namespace rt
