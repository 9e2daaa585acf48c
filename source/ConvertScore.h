#pragma once
// The points of one hit, always judged with the default hit window.

#include "runtime/Numbers.h"

class ConvertScore {
public:
    ConvertScore() = delete;

    // "sick" 350, "good" 200, "bad" 0, "shit" -300.
    static Int convertScore(Float noteDiff);
};
