#include "source/CutsceneThreeState.h"

RT_REFLECT(CutsceneThreeState, "CutsceneThreeState", MusicBeatState) {
    r.factory();
}
