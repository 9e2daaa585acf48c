#pragma once
// The current video handler. No video handler is installed yet (background videos come with
// the script bridge), so there is none.

#include "runtime/Object.h"

class GlobalVideo {
public:
    static Ref<rt::Object> get();
};
