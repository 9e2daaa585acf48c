// Beat and step reactions and the stage effects they drive.

#include "source/PlayState.h"

#include "nexus/NxG.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/tweens/NxEase.h"
#include "nexus/tweens/NxTween.h"
#include "source/Conductor.h"
#include "source/DiscordClient.h"
#include "source/HelperFunctions.h"
#include "source/Ratings.h"

void PlayState::tweenCamIn() {
    if (!camGame) return;
    rt::Dynamic values = rt::Dynamic::record();
    values.set("zoom", 1.3);
    rt::Dynamic options = rt::Dynamic::record();
    options.set("ease", NxEase::value(&NxEase::elasticInOut));
    NxTween::tween(rt::Dynamic(Ref<rt::Object>(camGame)), values, Conductor::stepCrochet * 4 / 1000, options);
}

void PlayState::resyncVocals() {
    Ref<NxSound> music = NxG::sound ? NxG::sound->music : nullptr;
    if (vocals) vocals->pause();
    if (music) {
        music->play();
        Conductor::songPosition = music->get_time();
    }
    if (vocals) {
        vocals->set_time(Conductor::songPosition);
        vocals->play();
    }
    DiscordClient::changePresence(detailsText + " " + SONG.get("song").toString() + " (" +
                                      storyDifficultyText + ") " + Ratings::GenerateLetterRank(accuracy),
                                  "\nAcc: " + rt::str(HelperFunctions::truncateFloat(accuracy, 2)) +
                                      "% | Score: " + std::to_string(songScore) +
                                      " | Misses: " + std::to_string(misses),
                                  iconRPC);
}

void PlayState::resetFastCar() {}

void PlayState::fastCarDrive() {}

void PlayState::trainStart() {}

void PlayState::updateTrainPos() {}

void PlayState::trainReset() {}

void PlayState::lightningStrikeShit() {}

void PlayState::stepHit() {
    MusicBeatState::stepHit();
}

void PlayState::beatHit() {
    MusicBeatState::beatHit();
}
