// The song end: input and video let go, the replay written (or a playback's options undone),
// the high score stored, then the next screen of free play or the story week.
//
// Sections: helpers, endSong, story mode, free play.

#include "source/PlayState.h"

#include <algorithm>
#include <cctype>

#include "nexus/NxG.h"
#include "nexus/addons/transition/NxTransitionableState.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "platform/display/Stage.h"
#include "runtime/Error.h"
#include "source/Conductor.h"
#include "source/CutsceneThreeState.h"
#include "source/CutsceneTwoState.h"
#include "source/EndingState.h"
#include "source/FreeplayState.h"
#include "source/GlobalVideo.h"
#include "source/Highscore.h"
#include "source/LoadingState.h"
#include "source/Main.h"
#include "source/MainMenuState.h"
#include "source/ModchartState.h"
#include "source/Paths.h"
#include "source/PlayStateChangeables.h"
#include "source/Ratings.h"
#include "source/Replay.h"
#include "source/Song.h"
#include "source/VeskEngineData.h"

// ---- helpers ----

namespace {

// Winds up a finished song and picks the screen that follows. endSong does the work both modes
// share, then hands over to endStoryMode or endFreePlay, each of which ends by switching state.
// The order matters: the score is stored while SONG still holds the finished song, since story
// mode replaces SONG with the next chart. Music is first muted and paused, then stopped through
// endStopMusic in the mode's own branch.
void endStopMusic() {
    if (NxG::sound && NxG::sound->music) NxG::sound->music->stop();
}

} // namespace

void PlayState::closeScript() {
    // Runs more than once per play, from endSong, the week's end and destroy; after the first call
    // the member is null and the rest return here.
    if (!luaModchart) return;
    // The member is emptied before die() runs, so code reached during the shutdown finds no script
    // and cannot close it twice; the local reference keeps the object alive until die() returns.
    Ref<ModchartState> script = std::move(luaModchart);
    luaModchart = nullptr;
    script->die();
}

// ---- endSong ----

void PlayState::endSong() {
    if (display::Stage* stage = NxG::get_stage()) {
        stage->removeEventListener(display::KeyboardEvent::KEY_DOWN,
                                   display::ListenerKey::of(this, &PlayState::handleInput));
        stage->removeEventListener(display::KeyboardEvent::KEY_UP,
                                   display::ListenerKey::of(this, &PlayState::releaseInput));
    }
    if (useVideo) stopBackgroundVideo();

    if (isStoryMode) campaignMisses = misses;

    // Copied because loadRep is cleared further down, while the score and the clean-up still
    // depend on how this song was played.
    const bool playedBack = loadRep;
    if (!playedBack) {
        if (rep) rep->SaveReplay(saveNotes, saveJudge, replayAna);
    } else {
        // These are fixed values, not the ones in force before the playback.
        PlayStateChangeables::scrollSpeed = 1;
        PlayStateChangeables::botPlay = false;
        PlayStateChangeables::useDownscroll = false;
    }

    // Only a setting above 290 is lowered: 300 runs at 290 from here, while 120 or 290 changes
    // nothing. The stored setting itself stays as it is.
    if (VeskEngineData::setting("fpsCap").toFloat() > 290)
        if (Main* main = Main::find()) main->setFPSCap(290);

    closeScript();

    canPause = false;
    if (NxG::sound && NxG::sound->music) {
        NxG::sound->music->set_volume(0);
        NxG::sound->music->pause();
    }
    if (vocals) {
        vocals->set_volume(0);
        vocals->pause();
    }

    // A playback is the recorded player's run, not this one's: it keeps no score.
    const bool validScore = SONG.get("validScore").toBool() && !playedBack;
    if (validScore) {
        const std::string key = Highscore::scoreKey(SONG.get("song").toString());
        Highscore::saveScore(key, songScore, storyDifficulty);
        Highscore::saveCombo(key, Ratings::GenerateLetterRank(accuracy), storyDifficulty);
    }

    // A finished playback leaves nothing behind: the next song is played and recorded afresh.
    if (playedBack) {
        loadRep = false;
        rep = nullptr;
    }

    if (isStoryMode)
        endStoryMode(validScore);
    else
        endFreePlay();
}

// ---- story mode ----

void PlayState::endStoryMode(Bool validScore) {
    // Added before the playlist is checked, so the last song counts too: songs of 1000, 2000 and
    // 1500 give a week of 4500.
    campaignScore += songScore;
    // The finished song is at the front, so [A, B] becomes [B] and B is next. Erasing from an
    // empty list would be undefined, hence the check.
    if (!storyPlaylist.empty()) storyPlaylist.erase(storyPlaylist.begin());

    if (storyPlaylist.empty()) {
        transIn = NxTransitionableState::defaultTransIn;
        transOut = NxTransitionableState::defaultTransOut;
        // While paused is set, handleInput ignores keys and focusOut opens no pause screen over
        // the change of state.
        paused = true;
        NxG::switchState(make<EndingState>());
        endStopMusic();
        if (vocals) vocals->stop();
        Conductor::changeBPM(102);
        closeScript();
        if (validScore) Highscore::saveWeekScore(storyWeek, campaignScore, storyDifficulty);
        return;
    }

    const std::string nextSong = storyPlaylist.front();
    const std::string chartName = Highscore::formatSong(Highscore::scoreKey(nextSong), storyDifficulty);
    TRACE("LOADING NEXT SONG");
    TRACE(chartName);

    std::string lowered = nextSong;
    std::replace(lowered.begin(), lowered.end(), ' ', '-');
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (lowered == "eggnog") {
        const Float zoom = NxG::camera ? NxG::camera->zoom : 1;
        // Three screens wide and high, starting one screen up and left at zoom 1, so it spans
        // -width to 2 * width; the zero scroll factor keeps it in place as the camera moves.
        auto blackShit = make<NxSprite>(-NxG::width * zoom, -NxG::height * zoom);
        blackShit->makeGraphic(NxG::width * 3, NxG::height * 3, NxColor(0xFF000000u));
        blackShit->scrollFactor->set(0, 0);
        add(blackShit);
        if (camHUD) camHUD->set_visible(false);
        if (NxG::sound) {
            // A sound that fails to play is only traced, so the week still goes on.
            try {
                NxG::sound->play(Paths::sound("Lights_Shut_off"));
            } catch (const rt::Error& error) {
                TRACE("The sound Lights_Shut_off cannot be played: " +
                      std::string(error.what()).substr(0, 120));
            }
        }
    }

    NxTransitionableState::skipNextTransIn = true;
    NxTransitionableState::skipNextTransOut = true;
    prevCamFollow = camFollow;

    try {
        // If the load throws, the assignment never happens and SONG keeps the finished song.
        SONG = Song::loadFromJson(chartName, nextSong);
    } catch (const rt::Error& error) {
        // The week cannot go on without its next chart; back to the menu, not out of the game.
        TRACE("The next chart cannot be read: " + std::string(error.what()).substr(0, 200));
        endStopMusic();
        paused = true;
        NxG::switchState(make<MainMenuState>());
        return;
    }
    endStopMusic();

    // curSong is still the song just finished, although SONG already holds the next one, so a
    // cutscene is chosen by what it follows. It plays only when songs remain, as an empty playlist
    // has returned above.
    if (curSong == "Vude")
        NxG::switchState(LoadingState::getNextState(make<CutsceneTwoState>(), true));
    else if (curSong == "Zuvovidur")
        NxG::switchState(LoadingState::getNextState(make<CutsceneThreeState>(), true));
    else
        NxG::switchState(LoadingState::getNextState(make<PlayState>(), false));
}

// ---- free play ----

void PlayState::endFreePlay() {
    TRACE("WENT BACK TO FREEPLAY??");
    paused = true;
    endStopMusic();
    if (vocals) vocals->stop();
    NxG::switchState(make<FreeplayState>());
}
