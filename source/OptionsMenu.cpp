#include "source/OptionsMenu.h"

RT_REFLECT(OptionsMenu, "OptionsMenu", MusicBeatState) {
    r.factory();
}
