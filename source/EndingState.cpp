#include "source/EndingState.h"

RT_REFLECT(EndingState, "EndingState", MusicBeatState) {
    r.factory();
}
