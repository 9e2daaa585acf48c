#pragma once
// One character cell of a step chart's measure.

#include <string>

#include "runtime/Reflect.h"

class SMNote : public rt::Object {
    RT_CLASS(SMNote)

    std::string data; // one character
    Int lane = 0;     // its column in the line, from 0

    void construct(std::string data, Int lane);
};
