#pragma once
// The chart editor. It is an empty screen until the editor is built.

#include "source/MusicBeatState.h"

class ChartingState : public MusicBeatState {
    RT_CLASS(ChartingState)
};
