#pragma once
// The loop's pause switch (NxG.vcr). While paused the loop runs no step and no draw unless
// a state switch is pending or a single step is asked for; the loop clears the request.

#include "runtime/Reflect.h"

class VCRFrontEnd : public rt::Object {
    RT_CLASS(VCRFrontEnd)

    Bool paused = false;
    Bool stepRequested = false;
};
