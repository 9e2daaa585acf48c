#pragma once
// A start and end pair; the end defaults to the start.

#include <optional>

#include "runtime/Object.h"

template <class T> class NxRange : public rt::Object {
public:
    T start{};
    T end{};

    void construct(T start = T{}, std::optional<T> end = std::nullopt) {
        this->start = start;
        this->end = end ? *end : start;
    }
};
