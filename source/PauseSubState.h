#pragma once
// The pause screen over a song in play: the song's title and difficulty, looped music that
// fades in, and a sprite-font menu (resume, restart the song, exit to the menu). A playing
// background video holds while it is open and goes on with "Resume". Left and right change
// the song's offset by one millisecond and rename its offset file to match; after the first
// change the menu no longer offers "Resume", since a new offset takes effect only when the
// song starts again.

#include <memory>
#include <string>
#include <vector>

#include "nexus/group/NxTypedGroup.h"
#include "nexus/sound/NxSound.h"
#include "nexus/text/NxText.h"
#include "source/Alphabet.h"
#include "source/MusicBeatSubstate.h"

class PauseSubState : public MusicBeatSubstate {
    RT_CLASS(PauseSubState)

    Ref<NxTypedGroup<Alphabet>> grpMenuShit;
    std::vector<std::string> menuItems;
    Int curSelected = 0;
    Ref<NxSound> pauseMusic;
    Ref<NxText> perSongOffset;
    Bool offsetChanged = false;
    // The background video this screen paused, to go on with "Resume".
    std::weak_ptr<rt::Object> pausedVideo;

    // The player's position on screen is passed by the play screen and not used.
    void construct(Float x, Float y);

    // Moves the selection with wrap-around, plays the scroll sound and highlights the item.
    void changeSelection(Int change = 0);
    void update(Float elapsed) override;
    void destroy() override;

    // Starts decoding the pause music on a worker (the play screen calls it as it is built),
    // so that the first pause of a song does not wait for it; the decoded music stays in the
    // asset cache for every later pause. Nothing when it is cached already.
    static void preloadMusic();

    // ---- helpers of update, not reachable by name ----
    // The offset step: the song's offset by d ms, its file renamed, the offset line, and the
    // menu without "Resume" after the first step.
    void offsetStep(Int d);
    // The text of the offset line for an offset.
    static std::string offsetLine(Float offset);

private:
    // One Alphabet per menu entry, rows 70 pixels apart.
    void buildItems();
    // The whole screen draws on the topmost camera of the moment.
    void useTopCamera();
    // The play screen's background video stopped and its sprite taken out, before a switch.
    static void stopVideo();
    void resume();
    void exitToMenu();
    void restartSong();
};
