#pragma once

#include "nexus/util/INxDestroyable.h"

// Held through this interface, a signal can only be destroyed.
class INxSignal : public INxDestroyable {};
