// Script and video hooks, pause and focus.
//
// Sections: script and video hooks, pause hooks, focus.

#include "source/PlayState.h"

#include <utility>

#include "nexus/NxG.h"
#include "nexus/math/NxPoint.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "source/Boyfriend.h"
#include "source/Conductor.h"
#include "source/DiscordClient.h"
#include "source/HelperFunctions.h"
#include "source/PauseSubState.h"
#include "source/Ratings.h"

namespace {

std::string hooksAccuracyLine(Float accuracy) {
    return rt::str(HelperFunctions::truncateFloat(accuracy, 2)) + "% | Score: ";
}

} // namespace

// ---- script and video hooks ----

void PlayState::addObject(Ref<NxBasic>) {}

void PlayState::removeObject(Ref<NxBasic>) {}

void PlayState::backgroundVideo(std::string) {}

// ---- pause hooks ----

void PlayState::openSubState(Ref<NxSubState> subState) {
    if (paused) {
        if (NxG::sound && NxG::sound->music) {
            NxG::sound->music->pause();
            if (vocals) vocals->pause();
        }
        DiscordClient::changePresence("PAUSED on " + SONG.get("song").toString() + " (" +
                                          storyDifficultyText + ") " + Ratings::GenerateLetterRank(accuracy),
                                      "Acc: " + hooksAccuracyLine(accuracy) + std::to_string(songScore) +
                                          " | Misses: " + std::to_string(misses),
                                      iconRPC);
        if (startTimer && !startTimer->finished) startTimer->active = false;
    }
    MusicBeatState::openSubState(std::move(subState));
}

void PlayState::closeSubState() {
    if (paused) {
        if (NxG::sound && NxG::sound->music && !startingSong) resyncVocals();
        if (startTimer && !startTimer->finished) startTimer->active = true;
        paused = false;
        const std::string rank = Ratings::GenerateLetterRank(accuracy);
        if (startTimer && startTimer->finished) {
            DiscordClient::changePresence(
                detailsText + " " + SONG.get("song").toString() + " (" + storyDifficultyText + ") " + rank,
                "\nAcc: " + hooksAccuracyLine(accuracy) + std::to_string(songScore) +
                    " | Misses: " + std::to_string(misses),
                iconRPC, true, songLength - Conductor::songPosition);
        } else {
            DiscordClient::changePresence(
                detailsText, SONG.get("song").toString() + " (" + storyDifficultyText + ") " + rank, iconRPC);
        }
    }
    MusicBeatState::closeSubState();
}

// ---- focus ----

void PlayState::focusOut() {
    if (paused) return;
    persistentUpdate = false;
    persistentDraw = true;
    paused = true;
    if (NxG::sound && NxG::sound->music) {
        NxG::sound->music->pause();
        if (vocals) vocals->pause();
    }
    Float x = 0, y = 0;
    if (boyfriend) {
        NxPoint* at = boyfriend->getScreenPosition();
        x = at->x;
        y = at->y;
        at->put();
    }
    openSubState(make<PauseSubState>(x, y));
}

void PlayState::focusIn() {}
