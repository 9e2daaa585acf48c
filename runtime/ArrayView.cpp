/*
 * Joins the elements' texts with commas inside brackets; an empty array gives [].
 */
#include "runtime/ArrayView.h"

namespace rt {

std::string ArrayView::toString() const {
    std::string out = "[";
    for (size_t i = 0; i < length(); ++i) {
        if (i > 0) out += ",";
        out += get(i).toString();
    }
    return out + "]";
}

} // namespace rt
