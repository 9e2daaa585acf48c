#pragma once
// The kinds of screen transition a record can ask for, compared as strings.

class TransitionType {
public:
    static constexpr const char* FADE = "fade";   // a coloured sprite sweeps or fades over the region
    static constexpr const char* TILES = "tiles"; // a grid of animated tiles fills or empties it
    static constexpr const char* NONE = "none";   // no transition on that side
};
