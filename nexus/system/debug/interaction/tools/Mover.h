#pragma once
// The mover: a button, a cursor and the "Shift" label; remembers the pointer at init.

#include "nexus/math/NxPoint.h"
#include "nexus/system/debug/interaction/tools/Tool.h"

class Mover : public Tool {
    RT_CLASS(Mover)

    Ref<NxPoint> _lastCursorPosition;

    void construct() { Tool::construct(); }
    Ref<Tool> init(const Ref<Interaction>& brain) override;
};
