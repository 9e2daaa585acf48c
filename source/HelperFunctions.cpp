/*
 * Rounds through an integer: 3.14159 at precision 2 gives floor(314.659) / 100 = 3.14.
 */
#include "source/HelperFunctions.h"

#include <cmath>

Float HelperFunctions::truncateFloat(Float number, Int precision) {
    const Float scale = std::pow(10.0, precision);
    const Int rounded = rt::floatToInt(std::floor(number * scale + 0.5));
    return rounded / scale;
}
