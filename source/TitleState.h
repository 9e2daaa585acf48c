#pragma once
// The first state of the game: the title screen. Its create does the game's one-time
// start-up work (the player's controls, Discord presence, the settings store and its
// defaults) and a second later startIntro sets the default transitions and starts the menu
// music on the song clock. Until the title scene is built, the screen shows the application
// name.

#include <vector>

#include "nexus/graphics/NxGraphic.h"
#include "source/Alphabet.h"
#include "source/MusicBeatState.h"

class TitleState : public MusicBeatState {
    RT_CLASS(TitleState)

    // Set by the first startIntro: the transitions and the music are set up once per run.
    static Bool initialized;
    // The diamond tile graphic of the default transitions, kept for the run.
    static Ref<NxGraphic> diamond;

    // The application name in bold, one word per line (the whole name is wider than the
    // screen), each line centred and the block centred on the screen.
    std::vector<Ref<Alphabet>> nameLines;

    void construct(Ref<TransitionData> transIn = nullptr, Ref<TransitionData> transOut = nullptr);

    void create() override;
    void update(Float elapsed) override;

    void startIntro();

private:
    void showName(const std::string& name);
};
