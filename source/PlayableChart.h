#pragma once
// Whether a chart record can be played, asked where the player chose it (free play, the story
// menu, the replay menu, the chart editor's test play) before anything switches, and again by
// the play screen for a chart that reached it another way. A chart is played when its tempo,
// its sections' tempo changes and its "BPM Change" events play by the tempo rule
// (TempoChange: tempos the chart editor can set, events at beats from 0 up), and the chart walk
// takes its notes at that tempo (see ChartWalk).

#include <optional>
#include <string>

#include "runtime/Dynamic.h"
#include "runtime/Numbers.h"

class PlayableChart {
public:
    PlayableChart() = delete;

    // The tempo range of the chart editor's stepper.
    static constexpr Float minBpm = 1;
    static constexpr Float maxBpm = 5000;

    // The reason the chart is refused, as the player reads it, with the file it was read from
    // (Song::fileOf); nullopt for a playable chart.
    static std::optional<std::string> refusal(const rt::Dynamic& song);
    // The reason the chart editor's test play is refused: the editor's own chart, which its
    // song's file (if any) does not hold yet, so the file is not named.
    static std::optional<std::string> editorRefusal(const rt::Dynamic& song);

    // The refusal in the alert box, captioned with the song's title (a short prefix).
    static void tell(const std::string& title, const std::string& reason);

private:
    // The reason without the file the chart came from.
    static std::optional<std::string> reasonIn(const rt::Dynamic& song);
};
