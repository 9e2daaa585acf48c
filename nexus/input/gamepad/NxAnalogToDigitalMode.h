#pragma once

#include "runtime/Numbers.h"

// Whether a stick's movements also press its digital direction inputs. ONLY_DIGITAL behaves
// as BOTH: the axis values are read in every mode.
enum class NxAnalogToDigitalMode : Int { BOTH = 0, ONLY_DIGITAL = 1, ONLY_ANALOG = 2 };
