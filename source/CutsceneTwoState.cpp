#include "source/CutsceneTwoState.h"

RT_REFLECT(CutsceneTwoState, "CutsceneTwoState", MusicBeatState) {
    r.factory();
}
