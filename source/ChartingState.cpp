#include "source/ChartingState.h"

RT_REFLECT(ChartingState, "ChartingState", MusicBeatState) {
    r.factory();
}
