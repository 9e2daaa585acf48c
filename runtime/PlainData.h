#pragma once
// Plain data (null, Bool, Int, Float, String, arrays, records, maps) compared and copied by
// what it holds. Two values that are the same have the same text in every form the program
// writes (the save's, JSON); a copy shares no container with its original, so that it keeps
// what the value held while the value's holders go on changing it in place. The save compares
// its record with the copy it last handed over; the chart editor's automatic copy compares each
// section with the copy kept beside its text.
//
// Only plain data compares: a function or an object counts as changed, whoever compares it
// writes it again. A TextPieces is the exception: it cannot change, so it is the same as
// itself, and a copy of it is itself.

#include "runtime/Dynamic.h"

namespace rt {

class PlainData {
public:
    // As deep as the writers go: anything deeper never reaches a text.
    static constexpr int kMaxDepth = 512;

    // Whether a and b hold the same, a and b standing at depth (deeper than kMaxDepth: never).
    // Floats compare bit for bit: -0 and 0 are written differently.
    static bool same(const Dynamic& a, const Dynamic& b, int depth = 0);
    // A copy that shares no array, record or map with value (past kMaxDepth: null). Called on
    // values a writer took, so there is no cycle.
    static Dynamic copy(const Dynamic& value, int depth = 0);
};

} // namespace rt
