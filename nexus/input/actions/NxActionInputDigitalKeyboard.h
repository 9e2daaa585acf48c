#pragma once
// A key read through the keyboard manager, so its edges are the keyboard's: a JUST_PRESSED
// trigger holds in the step after the key went down. Whether the keyboard is enabled is not
// looked at.

#include "nexus/input/actions/NxActionInputDigital.h"

class NxActionInputDigitalKeyboard : public NxActionInputDigital {
    RT_CLASS(NxActionInputDigitalKeyboard)

    void construct(Int keyCode, Int trigger);

    Bool check(NxAction* action) override;
};
