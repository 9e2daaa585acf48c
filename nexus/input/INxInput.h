#pragma once

#include "runtime/Numbers.h"

// The read side of a digital input.
class INxInput {
public:
    virtual ~INxInput() = default;
    virtual Bool get_justReleased() const = 0;
    virtual Bool get_pressed() const = 0;
    virtual Bool get_justPressed() const = 0;
};
