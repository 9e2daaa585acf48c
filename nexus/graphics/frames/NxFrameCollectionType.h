#pragma once
// The kind tag of a frame collection. Compared by value: two USER tags are the same when
// their strings are.

#include <compare>
#include <string>

class NxFrameCollectionType {
public:
    enum Kind : int { IMAGE_ = 0, TILES_ = 1, ATLAS_ = 2, FONT_ = 3, USER_ = 4, FILTER_ = 5 };

    Kind kind = IMAGE_;
    std::string user; // USER's string; empty for the other kinds

    static const NxFrameCollectionType IMAGE;
    static const NxFrameCollectionType TILES;
    static const NxFrameCollectionType ATLAS;
    static const NxFrameCollectionType FONT;
    static const NxFrameCollectionType FILTER;
    static NxFrameCollectionType USER(std::string value) { return {USER_, std::move(value)}; }

    // The constructor's index in declaration order.
    int index() const { return kind; }

    auto operator<=>(const NxFrameCollectionType&) const = default;
    bool operator==(const NxFrameCollectionType&) const = default;
};
