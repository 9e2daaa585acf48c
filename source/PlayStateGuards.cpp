// What keeps a hostile song from ending the game or leaving the play stuck: a chart that cannot
// be played goes back to its menu, and a song without a playing instrumental ends after its
// last note.

#include "source/PlayState.h"

#include "nexus/NxG.h"
#include "runtime/Error.h"
#include "source/Conductor.h"
#include "source/FreeplayState.h"
#include "source/LoadReplayState.h"
#include "source/PlayableChart.h"
#include "source/StoryMenuState.h"

namespace {
// The song ends this long after its last note: the note's hit window has closed by then.
constexpr Float kEndAfterLastNoteMs = 1000;
} // namespace

Bool PlayState::refuseUnplayableChart() {
    const std::optional<std::string> reason = PlayableChart::refusal(SONG);
    if (!reason) return false;
    chartRefused = true;
    PlayableChart::tell(SONG.get("song").toString(), *reason);
    Ref<NxState> menu;
    if (isStoryMode)
        menu = make<StoryMenuState>();
    else if (loadRep)
        menu = make<LoadReplayState>();
    else
        menu = make<FreeplayState>();
    // A refused playback leaves no replay behind for the next song.
    if (loadRep) LoadReplayState::clearReplayState();
    NxG::switchState(menu);
    MusicBeatState::create();
    return true;
}

void PlayState::endWithoutTrackAfterLastNote() {
    if (!endsAfterLastNote || !songStarted || paused) return;
    if (!(Conductor::songPosition > lastNoteEnd + kEndAfterLastNoteMs)) return;
    endsAfterLastNote = false;
    TRACE("The song has no playing instrumental: it ends after its last note");
    endSong();
}
