#pragma once
// One chart event: a tempo change, a scroll-speed change, or whatever else a chart author
// names. The play screen and the chart editor copy events to and from the chart's untyped
// event list by field name.

#include <string>

#include "runtime/Dynamic.h"
#include "runtime/Reflect.h"

class Event : public rt::Object {
    RT_CLASS(Event)

    std::string name;
    Float position = 0; // in beats
    rt::Dynamic value;  // for a tempo change, the new BPM
    std::string type;   // "BPM Change", "Scroll Speed Change", ...

    // Stores the four values as given; nothing is checked.
    void construct(std::string name, Float position, rt::Dynamic value, std::string type);
};
