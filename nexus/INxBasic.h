#pragma once
// The basic flags of an engine object with their setters, for interfaces that extend it.

#include "nexus/util/INxDestroyable.h"
#include "runtime/Numbers.h"

class INxBasic : public INxDestroyable {
public:
    virtual Bool get_active() const = 0;
    virtual Bool set_active(Bool value) = 0;
    virtual Bool get_visible() const = 0;
    virtual Bool set_visible(Bool value) = 0;
};
