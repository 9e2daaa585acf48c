/*
 * Walks two values side by side to compare them, or one value to copy it. same and copy handle
 * arrays themselves and pass records and maps to sameDict and copyDict, which call back with a
 * depth one greater, so the limit holds however containers are nested. No state is kept between
 * calls.
 */
#include "runtime/PlainData.h"

#include <cstdint>
#include <cstring>

#include "runtime/TextPieces.h"

namespace rt {

namespace {

// Bit for bit: -0 and 0 are written differently, and every NaN alike is harmless.
bool sameFloat(double a, double b) {
    std::uint64_t x = 0, y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// Both are walked in step, so the same entries in another order count as different. The size test
// comes first because the loop checks only a's end.
bool sameDict(const Dict& a, const Dict& b, int depth) {
    if (a.size() != b.size()) return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
        if (x->first != y->first || !PlainData::same(x->second, y->second, depth + 1)) return false;
    return true;
}

void copyDict(const Dict& from, const Dynamic& to, int depth) {
    for (const auto& [key, item] : from)
        to.set(key, PlainData::copy(item, depth + 1));
}

} // namespace

bool PlainData::same(const Dynamic& a, const Dynamic& b, int depth) {
    // The kinds must match before the values are read, so Int 1 and Float 1.0 differ. The depth
    // limit also ends the walk on a value that contains itself.
    if (depth > kMaxDepth || a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case Dynamic::Kind::Null:
        return true;
    case Dynamic::Kind::Bool:
        return a.asBool() == b.asBool();
    case Dynamic::Kind::Int:
        return a.asInt() == b.asInt();
    case Dynamic::Kind::Float:
        return sameFloat(a.asFloat(), b.asFloat());
    case Dynamic::Kind::String:
        return a.asString() == b.asString();
    case Dynamic::Kind::Array: {
        const Array& x = a.asArray();
        const Array& y = b.asArray();
        if (x.size() != y.size()) return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (!same(x[i], y[i], depth + 1)) return false;
        return true;
    }
    case Dynamic::Kind::Record:
        return sameDict(a.asRecord(), b.asRecord(), depth);
    case Dynamic::Kind::Map:
        return sameDict(a.asMap(), b.asMap(), depth);
    case Dynamic::Kind::Object:
        return a.sameReference(b) && a.as<TextPieces>() != nullptr;
    case Dynamic::Kind::Function:
        return false;
    }
    return false;
}

// Only containers are rebuilt; the default case hands back value itself, so a function or object
// in the copy is still the original one.
Dynamic PlainData::copy(const Dynamic& value, int depth) {
    if (depth > kMaxDepth) return Dynamic();
    switch (value.kind()) {
    case Dynamic::Kind::Array: {
        Array items;
        items.reserve(value.asArray().size());
        for (const Dynamic& item : value.asArray())
            items.push_back(copy(item, depth + 1));
        return Dynamic::array(std::move(items));
    }
    case Dynamic::Kind::Record: {
        Dynamic result = Dynamic::record();
        copyDict(value.asRecord(), result, depth);
        return result;
    }
    case Dynamic::Kind::Map: {
        Dynamic result = Dynamic::map();
        copyDict(value.asMap(), result, depth);
        return result;
    }
    default:
        return value;
    }
}

} // namespace rt
