#include "source/MainMenuState.h"

RT_REFLECT(MainMenuState, "MainMenuState", MusicBeatState) {
    r.factory();
}
