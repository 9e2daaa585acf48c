#pragma once
// Whether two tempo maps play alike: the same segments, each from the same beat at the same
// tempo and time (the fuzz targets of the map and of the chart editor compare by it).

#include <vector>

#include "source/TimingStruct.h"

namespace fuzz {

inline bool sameMap(const std::vector<Ref<TimingStruct>>& a, const std::vector<Ref<TimingStruct>>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i]->startBeat != b[i]->startBeat || a[i]->bpm != b[i]->bpm ||
            a[i]->startTime != b[i]->startTime)
            return false;
    return true;
}

} // namespace fuzz
