#pragma once
// The music file the current step chart (PlayState::sm, from the folder PlayState::pathToSm)
// names, read from that folder only: a plain file name, resolved with its links, that stays
// inside the folder, of a bounded size. The play screen and the chart editor read it so.

#include "runtime/Object.h"

namespace display {
class Sound;
}

class StepChartMusic {
public:
    StepChartMusic() = delete;

    // The largest music file a step chart may name; the decoder bounds the length again.
    static constexpr unsigned long long MAX_BYTES = 256ull << 20;

    // The decoded sound; null after a trace line when refused or undecodable.
    static Ref<display::Sound> read();
};
