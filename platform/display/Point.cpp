/*
 * Computes a point's distance from the origin: (3, 4) gives 5.
 */
#include "platform/display/Point.h"

#include <cmath>

namespace display {

Float Point::get_length() const {
    return std::sqrt(x * x + y * y);
}

} // namespace display
