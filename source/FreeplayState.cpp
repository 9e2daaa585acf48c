#include "source/FreeplayState.h"

RT_REFLECT(FreeplayState, "FreeplayState", MusicBeatState) {
    r.factory();
}
