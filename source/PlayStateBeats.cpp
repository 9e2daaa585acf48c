// Beat and step reactions and the stage effects they drive.
//
// Sections: helpers, stepHit and resyncVocals, beatHit (camera, dances, song effects, lyrics,
// stage effects), tweenCamIn, stage operations no stage reaches.

#include "source/PlayState.h"

#include <algorithm>

#include "nexus/NxG.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/tweens/NxEase.h"
#include "nexus/tweens/NxTween.h"
#include "nexus/util/NxSort.h"
#include "runtime/Error.h"
#include "source/Boyfriend.h"
#include "source/Character.h"
#include "source/Conductor.h"
#include "source/DiscordClient.h"
#include "source/HealthIcon.h"
#include "source/HelperFunctions.h"
#include "source/ModchartState.h"
#include "source/Note.h"
#include "source/Paths.h"
#include "source/PlayStateChangeables.h"
#include "source/Ratings.h"
#include "source/VeskEngineData.h"
#include "source/WiggleEffect.h"

// ---- helpers ----

namespace {

// The runtime's integer remainder: a divisor of 0 is an error, not undefined behaviour.
Int modulo(Int value, Int divisor) {
    if (divisor == 0) throw rt::Error("Mod by 0 Error.");
    // The smallest Int divided by -1 overflows, which is undefined for % too; the remainder is 0
    // for every value, so it is returned directly. Otherwise the sign follows the value: -1 by 4
    // gives -1, not 3.
    if (divisor == -1) return 0;
    return value % divisor;
}

bool beatStartsWith(const std::string& text, const char* prefix) {
    // Searching backwards from position 0 can only match at the start, so the rest of the text is
    // never scanned.
    return text.rfind(prefix, 0) == 0;
}

std::string currentAnimation(const Ref<Character>& character) {
    // A missing character or animation reads as an empty name, which the callers' prefix tests
    // treat as not singing.
    if (!character || !character->animation) return "";
    return character->animation->get_name().value_or("");
}

// Tweens one numeric field of an object by name, with no delay.
void tweenField(const Ref<rt::Object>& object, const char* field, Float to, Float duration,
                Float (*ease)(Float)) {
    // Callers pass stage props and cameras unchecked and rely on this test when one is null.
    if (!object) return;
    rt::Dynamic values = rt::Dynamic::record();
    values.set(field, to);
    rt::Dynamic options = rt::Dynamic::record();
    options.set("ease", NxEase::value(ease));
    NxTween::tween(rt::Dynamic(object), values, duration, options);
}

void playForced(const Ref<NxSprite>& sprite, const char* name) {
    if (sprite && sprite->animation) sprite->animation->play(name, true);
}

} // namespace

std::string PlayState::presenceDetails() const {
    return detailsText + " " + SONG.get("song").toString() + " (" + storyDifficultyText + ") " +
           Ratings::GenerateLetterRank(accuracy);
}

std::string PlayState::presenceScore() const {
    return "Acc: " + rt::str(HelperFunctions::truncateFloat(accuracy, 2)) +
           "% | Score: " + rt::str(songScore) + " | Misses: " + rt::str(misses);
}

// Built by appending: GCC 12 at -O3 reports a false overlap in "\n" + text.
std::string PlayState::presenceScoreBelow() const {
    std::string line(1, '\n');
    line += presenceScore();
    return line;
}

// ---- stepHit and resyncVocals ----

rt::Dynamic PlayState::sectionAtStep(Int step) const {
    const rt::Dynamic sections = SONG.get("notes");
    // Step 37 lies in section 2. Division truncates toward zero, so steps -15 to -1 also give
    // section 0, and only -16 and below are turned away as negative.
    const Int index = step / 16;
    if (index < 0 || size_t(index) >= sections.size()) return rt::Dynamic();
    return sections.at(size_t(index));
}

void PlayState::stepHit() {
    // The section's side is the script's before the step's callbacks: a section's first beat
    // already belongs to it.
    if (luaModchart)
        if (const rt::Dynamic section = sectionAtStep(curStep); !section.isNull())
            luaModchart->setVar("mustHit", section.get("mustHitSection").toBool());
    MusicBeatState::stepHit();
    const Ref<NxSound> music = NxG::sound ? NxG::sound->music : nullptr;
    // Only a playing track can be resynchronised to: one that failed to load stays at 0 and
    // would pull the song back to its start on every step.
    if (music && music->get_playing()) {
        const Float time = music->get_time();
        // Drift of up to 20 ms either way is tolerated: with the clock at 1000, a track at 1020 is
        // left alone and one at 1021 triggers a resync.
        if (time > Conductor::songPosition + 20 || time < Conductor::songPosition - 20) resyncVocals();
    }
    if (executeModchart && luaModchart) {
        luaModchart->setVar("curStep", curStep);
        luaModchart->executeState("stepHit", {rt::Dynamic(curStep)});
    }
    // Without a track the last known length stays, and the remaining time sent below is worked out
    // from it.
    if (music) songLength = music->get_length();
    DiscordClient::changePresence(presenceDetails(), presenceScore(), iconRPC, true,
                                  songLength - Conductor::songPosition);
}

void PlayState::resyncVocals() {
    const Ref<NxSound> music = NxG::sound ? NxG::sound->music : nullptr;
    // The instrumental is the reference. The vocals pause first, the clock takes the track's time,
    // and only then do the vocals seek to the clock and resume. With the clock at 5000 and the
    // track at 5030, both clock and vocals end up at 5030. Seeking before the clock is updated
    // would put the vocals at the old position.
    if (vocals) vocals->pause();
    if (music) {
        music->play();
        Conductor::songPosition = music->get_time();
    }
    if (vocals) {
        vocals->set_time(Conductor::songPosition);
        vocals->play();
    }
    DiscordClient::changePresence(presenceDetails(), presenceScoreBelow(), iconRPC);
}

// ---- beatHit ----

void PlayState::beatHit() {
    MusicBeatState::beatHit();

    // Live notes in drawing order: the nearest to their receptors drawn last. Empty slots go
    // to the end; the sort is stable.
    if (generatedMusic && notes && notes->members) {
        const Int order = PlayStateChangeables::useDownscroll ? -1 : 1;
        std::stable_sort(notes->members->begin(), notes->members->end(),
                         [order](const auto& a, const auto& b) {
                             // Two empty slots compare as equal, which keeps this a valid strict
                             // ordering; the sort is undefined without one.
                             if (!a || !b) return a && !b;
                             return NxSort::byY(order, a, b) < 0;
                         });
    }

    if (executeModchart && luaModchart) {
        luaModchart->setVar("curBeat", curBeat);
        luaModchart->executeState("beatHit", {rt::Dynamic(curBeat)});
    }

    if (wiggleShit) wiggleShit->update(Conductor::crochet);

    beatCameraBump();

    // Icon bop: the frame update eases them back to 150 px.
    for (const Ref<HealthIcon>& icon : {iconP1, iconP2})
        if (icon) icon->setGraphicSize(rt::floatToInt(icon->width + 30));
    for (const Ref<HealthIcon>& icon : {iconP1, iconP2})
        if (icon) icon->updateHitbox();

    // A gfSpeed of 1 dances on every beat, 2 on even beats only; 0 makes modulo throw.
    if (gf && modulo(curBeat, gfSpeed) == 0) gf->dance();
    if (boyfriend) {
        const std::string anim = currentAnimation(boyfriend);
        if (modulo(curBeat, idleBeat) == 0 && !beatStartsWith(anim, "sing")) boyfriend->dance(idleToBeat);
        // The animation is read again because the dance above may have changed it. These
        // characters step on every beat, left on odd beats and right on even ones, whatever
        // idleBeat says.
        if (beatStartsWith(boyfriend->curCharacter, "rilo") &&
            !beatStartsWith(currentAnimation(boyfriend), "sing"))
            boyfriend->playAnim(modulo(curBeat, 2) == 1 ? "danceLeft" : "danceRight");
    }
    if (dad) {
        const std::string anim = currentAnimation(dad);
        // Unlike the player, the opponent ignores idleBeat and may dance on every beat; a "hey" is
        // protected along with singing.
        if (!beatStartsWith(anim, "sing") && !beatStartsWith(anim, "hey")) dad->dance(idleToBeat);
    }

    // Runs after the dances so that a "hey" started here is not replaced in the same beat: on beat
    // 7 of "Bobbin" a "rilo" player would otherwise end on danceLeft.
    beatSongEffects();

    if (curSong == "Endless" && lyrics) {
        const Int index = curBeat;
        const bool inside = index >= 0 && static_cast<size_t>(index) < lyricsArray.size();
        // Past the end the entry is absent (null), which clears the line; an empty entry keeps it.
        if (!inside)
            lyrics->set_text("");
        else if (!lyricsArray[static_cast<size_t>(index)].empty())
            lyrics->set_text(lyricsArray[static_cast<size_t>(index)]);
        // An entry of "-" blanks the line, whereas an empty entry leaves the previous words
        // standing.
        if (lyrics->text == "-") lyrics->set_text("");
    }

    beatStageEffects();
}

void PlayState::beatCameraBump() {
    if (!camZooming) return;
    const Ref<NxCamera> world = NxG::camera;
    Float worldBump = 0, hudBump = 0;
    // Ranges include their first beat and exclude their last: "Vude" bumps on each beat from 432
    // to 491, and outside such ranges only beats divisible by 4 do.
    if (curSong == "Vude" && curBeat >= 432 && curBeat < 492) {
        worldBump = 0.015;
        hudBump = 0.03;
    } else if (curSong == "Voca" &&
               ((curBeat >= 116 && curBeat < 180) || (curBeat >= 244 && curBeat < 308))) {
        worldBump = 0.02;
        hudBump = 0.05;
    } else if (modulo(curBeat, 4) == 0) {
        worldBump = 0.015;
        hudBump = 0.03;
    } else {
        return;
    }
    // The bump is added to the current zoom, so 1.05 becomes 1.065 on an ordinary fourth beat.
    // Nothing here brings it back down.
    if (world) world->set_zoom(world->zoom + worldBump);
    if (camHUD) camHUD->set_zoom(camHUD->zoom + hudBump);
}

void PlayState::beatSongEffects() {
    const Ref<rt::Object> world = NxG::camera;
    auto showFading = [](const Ref<NxSprite>& sprite, Float duration) {
        if (!sprite) return;
        sprite->set_visible(true);
        // Alpha is zeroed before the tween is created so that the fade starts from fully
        // transparent, even if the sprite was shown before.
        sprite->set_alpha(0);
        tweenField(sprite, "alpha", 1, duration, &NxEase::quartInOut);
    };
    if (curSong == "Vude" && curBeat == 494) {
        if (dad) dad->playAnim("hey", true);
        tweenField(world, "zoom", defaultCamZoom + 0.3, 0.2, &NxEase::quadInOut);
    }
    if (curSong == "Vude" && curBeat == 496) {
        // The field changes along with the tween, so later reads of defaultCamZoom get 0.8. The
        // zoom at beat 494 leaves the field alone.
        defaultCamZoom = 0.8;
        tweenField(world, "zoom", 0.8, 0.2, &NxEase::quadInOut);
    }
    if (curSong == "Bobbin" && modulo(curBeat, 8) == 7 && boyfriend) boyfriend->playAnim("hey", true);
    if (curSong == "Voca" && curBeat == 312) showFading(bgblack, 2.5);
    // The black layer fades in at 198 and out from 200 while the light is on; both are hidden once
    // their fades are over. Each cue matches one exact beat, so a beat that is never reported
    // skips its cue.
    if (curSong == "Zuvovidur") {
        switch (curBeat) {
        case 198:
            showFading(bgblack, 0.3);
            break;
        case 200:
            if (light1) light1->set_visible(true);
            tweenField(bgblack, "alpha", 0, 7.5, &NxEase::quartInOut);
            tweenField(world, "zoom", defaultCamZoom + 0.3, 0.2, &NxEase::quadInOut);
            break;
        case 230:
            tweenField(world, "zoom", 0.8, 5.9, &NxEase::quadInOut);
            break;
        case 264:
            if (bgblack) bgblack->set_visible(false);
            tweenField(light1, "alpha", 0, 0.4, &NxEase::quartInOut);
            break;
        case 266:
            if (light1) light1->set_visible(false);
            break;
        default:
            break;
        }
    }

    const bool cheer = (curSong == "Vude" && curBeat == 566) || (curSong == "Zuvovidur" && curBeat == 269) ||
                       (curSong == "Voca" && curBeat == 312);
    // The combo is tested on this beat alone: 51 is enough, 50 is not, and reaching it later plays
    // nothing.
    if (cheer && combo > 50 && NxG::sound) NxG::sound->play(Paths::sound("Crowd"));

    struct Banner {
        const char* song;
        Int beat;
    };
    static const Banner banners[] = {{"Tutorial", 113}, {"Vude", 566},    {"Zuvovidur", 269},
                                     {"Voca", 324},     {"Endless", 361}, {"Veggie", 245},
                                     {"Adore", 135},    {"SIU", 263},     {"Vanish", 389}};
    // Misses are checked only on the song's listed beat; a miss after it does not hide the banner
    // here.
    if (misses == 0 && perfect)
        for (const Banner& banner : banners)
            if (curSong == banner.song && curBeat == banner.beat) {
                perfect->set_visible(true);
                playForced(perfect, "perfect");
            }
}

void PlayState::beatStageEffects() {
    if (!VeskEngineData::setting("distractions").toBool()) return;
    if (curStage == "concert") {
        playForced(simpsBoppers, "bop2");
        return;
    }
    if (curStage != "expo" && curStage != "expo-two") return;
    bool cheering;
    if (curStage == "expo")
        cheering = (curSong == "Vude" && combo > 50 && curBeat >= 567) ||
                   (curSong == "Zuvovidur" && combo > 50 && curBeat >= 270);
    else
        cheering = curSong == "Voca" && combo > 50 && curBeat >= 312;
    // Cheering is worked out afresh on each beat, so a combo that falls to 50 or less returns the
    // crowd to "dance". In "Vude" it can start at 567, one beat after the cheer sound; in "Voca"
    // both fall on 312.
    playForced(fiestaSalsa2, cheering ? "cheer" : "dance");
    playForced(fiestaSalsa, modulo(curBeat, 2) == 1 ? "light1" : "light2");
}

// ---- tweenCamIn ----

void PlayState::tweenCamIn() {
    // The duration is four steps converted from milliseconds to seconds: a stepCrochet of 150
    // gives 0.6 s.
    tweenField(NxG::camera, "zoom", 1.3, Conductor::stepCrochet * 4 / 1000, &NxEase::elasticInOut);
}

// ---- stage operations no stage reaches ----
//
// The props these drive (a passing car, a train, lightning) belong to stages that are never
// built, so they keep their names for scripts and do nothing.

void PlayState::resetFastCar() {}

void PlayState::fastCarDrive() {}

void PlayState::trainStart() {}

void PlayState::updateTrainPos() {}

void PlayState::trainReset() {}

void PlayState::lightningStrikeShit() {}
