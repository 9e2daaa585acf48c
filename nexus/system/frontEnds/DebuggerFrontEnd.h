#pragma once
// Debugger settings (NxG.debugger). No debugger overlay is made, so `visible` stays false.

#include "nexus/util/NxSignal.h"

class DebuggerFrontEnd : public rt::Object {
    RT_CLASS(DebuggerFrontEnd)

    Int precision = 3; // decimals of debug text
    Ref<NxSignal0> visibilityChanged;
    Bool visible = false;

    void construct();
};
