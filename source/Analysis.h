#pragma once
// The key presses of one play, kept in the replay file under "ana".

#include <vector>

#include "runtime/Reflect.h"
#include "source/Ana.h"

class Analysis : public rt::Object {
    RT_CLASS(Analysis)

    std::vector<Ref<Ana>> anaArray;

    void construct() {}
};
