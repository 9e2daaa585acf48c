#pragma once
// Rounding for display (accuracy, timing windows, speeds).

#include "runtime/Numbers.h"

class HelperFunctions {
public:
    // number rounded to precision decimal places, halves up.
    static Float truncateFloat(Float number, Int precision);

    HelperFunctions() = delete;
};
