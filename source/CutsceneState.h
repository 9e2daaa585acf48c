#pragma once
// The screen of story week 1's first cutscene: the video "loidcutscene", then a new PlayState. Only story
// week 1 plays it; week 0 moves on to the song at once, and any other week fades in to an empty screen that
// nothing leads out of.

#include <string>

#include "source/MP4Handler.h"
#include "source/MusicBeatState.h"

class CutsceneState : public MusicBeatState {
    RT_CLASS(CutsceneState)

    // Made with the state, so the music stops when the screen before builds it.
    Ref<MP4Handler> video;

    void construct();
    void create() override;
    void update(Float elapsed) override;
    // Straight to a new PlayState, past the video.
    void endIt();

    // The part of create the three story cutscene screens share, after their base create: week 0
    // goes on to the song at once, any other week fades in, and week 1 plays `videoName`.
    static void playForWeek(const Ref<MP4Handler>& video, const std::string& videoName);
    // On to a new PlayState (each screen's endIt).
    static void toSong();
};
