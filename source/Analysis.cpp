/*
 * Registers the list of key presses for reflection by name.
 */
#include "source/Analysis.h"

RT_REFLECT(Analysis, "Analysis", rt::Object) {
    r.field("anaArray", &Analysis::anaArray);
}
