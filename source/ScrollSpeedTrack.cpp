#include "source/ScrollSpeedTrack.h"

#include <algorithm>
#include <cmath>

#include "runtime/Reflect.h"

std::size_t ScrollSpeedTrack::eventsRead = 0;

ScrollSpeedTrack::ScrollSpeedTrack(const rt::Dynamic& events) : list(events) {
    size = events.isArray() ? events.size() : 0;
    for (std::size_t i = 0; i < size; ++i) {
        ++eventsRead;
        const rt::Dynamic event = events.at(i);
        // An event is an Event or a plain record, read by field either way.
        if (rt::Reflect::getProperty(event, "type").toString() != "Scroll Speed Change") continue;
        const Float position = rt::Reflect::getProperty(event, "position").toFloat();
        // NaN lies before no beat.
        if (std::isnan(position)) continue;
        byPosition.push_back({position, i, rt::Reflect::getProperty(event, "value")});
    }
    std::stable_sort(byPosition.begin(), byPosition.end(),
                     [](const Change& a, const Change& b) { return a.position < b.position; });
    latest.resize(byPosition.size());
    for (std::size_t k = 0; k < byPosition.size(); ++k)
        latest[k] = k > 0 && byPosition[latest[k - 1]].index > byPosition[k].index ? latest[k - 1] : k;
}

bool ScrollSpeedTrack::tracks(const rt::Dynamic& events) const {
    return events.sameReference(list) && (events.isArray() ? events.size() : 0) == size;
}

std::optional<Float> ScrollSpeedTrack::speedAt(Float beat) {
    // The beat moves forward by a little each frame: the place moves with it.
    while (before < byPosition.size() && byPosition[before].position < beat)
        ++before;
    while (before > 0 && !(byPosition[before - 1].position < beat))
        --before;
    if (before == 0) return std::nullopt;
    return byPosition[latest[before - 1]].value.toFloat();
}
