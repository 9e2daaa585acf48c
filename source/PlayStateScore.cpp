// Judgement, score and health: a hit, the score pop-up of a hit, a miss, the accuracy.
//
// Sections: helpers, goodNoteHit, popUpScore, noteMiss, updateAccuracy.

#include "source/PlayState.h"

#include <cmath>
#include <cstdlib>

#include "nexus/NxG.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/math/NxPoint.h"
#include "nexus/math/NxRandom.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/tweens/NxTween.h"
#include "runtime/Error.h"
#include "source/Boyfriend.h"
#include "source/Character.h"
#include "source/Conductor.h"
#include "source/ConvertScore.h"
#include "source/EtternaFunctions.h"
#include "source/HelperFunctions.h"
#include "source/ModchartState.h"
#include "source/Note.h"
#include "source/Paths.h"
#include "source/PlayStateChangeables.h"
#include "source/Ratings.h"
#include "source/Replay.h"
#include "source/VeskEngineData.h"

// ---- helpers ----

namespace {

Ref<PlayState> scoreLock(const std::weak_ptr<rt::Object>& weak) {
    return std::static_pointer_cast<PlayState>(weak.lock());
}

Float accuracyMod() {
    return VeskEngineData::setting("accuracyMod").toFloat();
}

rt::Dynamic scoreFunction(std::function<void()> body) {
    return rt::Dynamic::function([body = std::move(body)](const rt::Args&) {
        body();
        return rt::Dynamic();
    });
}

// An alpha fade to 0 over 0.2 s after a delay.
void scoreFade(const Ref<NxSprite>& sprite, Float delay, std::function<void()> onUpdate,
               std::function<void()> onComplete) {
    rt::Dynamic values = rt::Dynamic::record();
    values.set("alpha", Int(0));
    rt::Dynamic options = rt::Dynamic::record();
    options.set("startDelay", delay);
    if (onUpdate) options.set("onUpdate", scoreFunction(std::move(onUpdate)));
    if (onComplete) options.set("onComplete", scoreFunction(std::move(onComplete)));
    NxTween::tween(rt::Dynamic(Ref<rt::Object>(sprite)), values, 0.2, options);
}

void scorePlaySound(const std::string& key, Float volume = 1) {
    if (!NxG::sound) return;
    try {
        NxG::sound->play(Paths::sound(key), volume);
    } catch (const rt::Error& error) {
        TRACE("The sound " + key + " cannot be played: " + std::string(error.what()).substr(0, 120));
    }
}

} // namespace

// ---- goodNoteHit ----

void PlayState::goodNoteHit(Ref<Note> note, Bool resetMashViolation) {
    if (!note) return;
    mashing = 0;
    Float noteDiff = Conductor::songPosition - note->strumTime;
    if (loadRep) {
        // Playback takes the recorded timing and judgement; a hostile file missing them
        // leaves the note unjudged, to be missed late (the bot's, to be its worst hit).
        rt::Dynamic entry = findByTime(note->strumTime);
        if (entry.isArray() && entry.size() > 3 && entry.at(3).isNumber()) noteDiff = entry.at(3).toFloat();
        const Int index = findByTimeIndex(note->strumTime);
        rt::Dynamic judgements = rep ? rep->replay.get("songJudgements") : rt::Dynamic();
        rt::Dynamic judgement = judgements.isArray() && index >= 0 && size_t(index) < judgements.size()
                                    ? judgements.at(size_t(index))
                                    : rt::Dynamic();
        note->rating = judgement.isString() ? judgement.toString() : std::string("miss");
        // A recorded hit whose offset lies past the recording's window (a file written before
        // hits were held to it) is no hit, as live play would judge that press. A file without
        // its safe frames is held to the window in use.
        const Float recordedZone = std::floor(PlayStateChangeables::safeFrames / 60.0 * 1000);
        const Float zone = recordedZone > 0 ? recordedZone : Conductor::safeZoneOffset;
        if (Ratings::CalculateRating(noteDiff, zone) == "miss") note->rating = "miss";
    } else {
        note->rating = Ratings::CalculateRating(noteDiff);
    }
    // The bot takes every note whose time has come, and no miss rule takes its notes: a hit past
    // the window (a frame longer than a narrow window) is its worst hit, in play and in its
    // replay, or the note would stay for ever.
    if (note->rating == "miss" && botRun()) note->rating = "shit";
    // Past the window: the note stays, to be hit in it or missed.
    if (note->rating == "miss") return;

    // Aged into the list once a frame: an insert at its front for each of thousands of hits
    // would move the whole list each time.
    if (!note->isSustainNote) npsHitsPending.push_back(nowForNps());
    if (!resetMashViolation && mashViolations >= 1) mashViolations -= 1;
    if (mashViolations < 0) mashViolations = 0;
    if (note->wasGoodHit) return;

    if (note->isSustainNote) {
        totalNotesHit += 1;
    } else {
        popUpScore(note);
        combo += 1;
    }

    static const char* const sings[] = {"singLEFT", "singDOWN", "singUP", "singRIGHT"};
    if (boyfriend && note->noteData >= 0 && note->noteData < 4)
        boyfriend->playAnim(sings[note->noteData], true);
    if (luaModchart)
        luaModchart->executeState("playerOneSing",
                                  {rt::Dynamic(note->noteData), rt::Dynamic(Conductor::songPosition)});

    if (!loadRep && note->mustPress) {
        rt::Dynamic entry = rt::Dynamic::array();
        entry.push(note->strumTime);
        entry.push(note->isSustainNote ? Float(-1) : note->sustainLength);
        entry.push(note->noteData);
        entry.push(noteDiff);
        saveNotes.push_back(entry);
        saveJudge.push_back(note->rating);
    }

    const Int id = std::abs(note->noteData);
    if (playerStrums)
        playerStrums->forEach([id](const Ref<NxSprite>& spr) {
            if (spr->ID == id) spr->animation->play(std::string("confirm"), true);
        });

    // A hit head outlives its removal while its pieces may still be let go: they name it
    // weakly, and a broken hold is judged by it.
    if (note->isParent) hitHeads.push_back(note);
    dropNote(note);
    updateAccuracy();
}

// ---- popUpScore ----

void PlayState::popUpScore(Ref<Note> daNote) {
    if (!daNote) return;
    const Float noteDiff = Conductor::songPosition - daNote->strumTime;
    // The curve weighs the error's size: a late hit is judged like an early one.
    const Float wife =
        EtternaFunctions::wife3(std::fabs(daNote->strumTime - Conductor::songPosition), Conductor::timeScale);
    if (vocals) vocals->set_volume(1);

    Float score = 350;
    const Float mod = accuracyMod();
    if (mod == 1) totalNotesHit += wife;

    const std::string daRating = daNote->rating;
    // A late hit of the bot's is rated as it came, but the bot never loses: at a frame rate
    // whose frames outlast a narrow window most of its hits are late.
    const bool keepsHealth = botRun();
    if (daRating == "shit") {
        combo = 0;
        misses += 1;
        if (!keepsHealth) health -= 0.06;
        ss = false;
        shits += 1;
        if (mod == 0) totalNotesHit -= 1;
        score = -300;
    } else if (daRating == "bad") {
        score = 0;
        if (!keepsHealth) health -= 0.03;
        ss = false;
        bads += 1;
        if (mod == 0) totalNotesHit += 0.5;
    } else if (daRating == "good") {
        score = 200;
        ss = false;
        goods += 1;
        if (mod == 0) totalNotesHit += 0.75;
    } else if (daRating == "sick") {
        if (health < 2) health += 0.04;
        sicks += 1;
        if (mod == 0) totalNotesHit += 1;
    }

    songScore += rt::floatToInt(std::floor(score + 0.5));
    songScoreDef += ConvertScore::convertScore(noteDiff);

    if (curStage.rfind("expo", 0) == 0 && VeskEngineData::setting("distractions").toBool() && fiestaSalsa) {
        if (combo < 50)
            fiestaSalsa->set_visible(false);
        else if (combo > 50)
            fiestaSalsa->set_visible(true);
    }
    if (combo > highestCombo) highestCombo = combo;
    curSection += 1;
    // The hits past a frame's share are scored above but not shown.
    if (popUpsThisFrame >= kPopUpsPerFrame) return;
    ++popUpsThisFrame;

    const auto hud = rt::newArray<Ref<NxCamera>>({camHUD});
    Ref<NxSprite> rating = make<NxSprite>();

    const bool antialiasing = VeskEngineData::setting("antialiasing").toBool();
    rating->loadGraphic(rt::Dynamic(Paths::imagePath(daRating)));
    rating->screenCenter();
    rating->y -= 50;
    rating->x = NxG::width * 0.55 - 235;
    if (VeskEngineData::setting("changedHit").toBool()) {
        rating->x = VeskEngineData::setting("changedHitX").toFloat();
        rating->y = VeskEngineData::setting("changedHitY").toFloat();
    }
    rating->acceleration->y = 550;
    rating->velocity->y -= NxG::random->int_(140, 175);
    rating->velocity->x -= NxG::random->int_(0, 10);

    const bool botWithoutReplay = PlayStateChangeables::botPlay && !loadRep;
    Float timing = HelperFunctions::truncateFloat(noteDiff, 3);
    if (botWithoutReplay) timing = 0;
    if (loadRep) {
        rt::Dynamic entry = findByTime(daNote->strumTime);
        if (entry.isArray() && entry.size() > 3)
            timing = HelperFunctions::truncateFloat(entry.at(3).toFloat(), 3);
    }
    (void)timing; // the timing text shows no number

    if (currentTimingShown) remove(currentTimingShown);
    currentTimingShown = make<NxText>(0, 0, 0, std::string());
    timeShown = 0;
    if (daRating == "shit" || daRating == "bad")
        currentTimingShown->set_color(NxColor(0xFFFF0000u));
    else if (daRating == "good")
        currentTimingShown->set_color(NxColor(0xFF008000u));
    else if (daRating == "sick")
        currentTimingShown->set_color(NxColor(0xFF00FFFFu));
    currentTimingShown->set_borderStyle(NxTextBorderStyle::OUTLINE);
    currentTimingShown->set_borderSize(1);
    currentTimingShown->set_borderColor(NxColor(0xFF000000u));
    currentTimingShown->set_text(std::string());
    currentTimingShown->set_size(20);
    if (currentTimingShown->alpha != 1) currentTimingShown->set_alpha(1);
    if (!botWithoutReplay) add(currentTimingShown);

    // Never added: its fade carries the clean-up.
    Ref<NxSprite> comboSpr = make<NxSprite>();
    comboSpr->loadGraphic(rt::Dynamic(Paths::imagePath("combo")));
    comboSpr->screenCenter();
    comboSpr->x = rating->x;
    comboSpr->y = rating->y + 100;
    comboSpr->acceleration->y = 600;
    comboSpr->velocity->y -= 150;

    currentTimingShown->screenCenter();
    currentTimingShown->x = comboSpr->x + 100;
    currentTimingShown->y = rating->y + 100;
    currentTimingShown->acceleration->y = 600;
    currentTimingShown->velocity->y -= 150;
    comboSpr->velocity->x += NxG::random->int_(1, 10);
    currentTimingShown->velocity->x += comboSpr->velocity->x;

    if (!botWithoutReplay) add(rating);

    rating->setGraphicSize(rt::floatToInt(rating->width * 0.7));
    rating->set_antialiasing(antialiasing);
    comboSpr->setGraphicSize(rt::floatToInt(comboSpr->width * 0.7));
    comboSpr->set_antialiasing(antialiasing);
    currentTimingShown->updateHitbox();
    comboSpr->updateHitbox();
    rating->updateHitbox();
    currentTimingShown->set_cameras(hud);
    comboSpr->set_cameras(hud);
    rating->set_cameras(hud);

    std::vector<Int> digits;
    if (combo >= 1000) {
        for (char c : std::to_string(combo))
            digits.push_back(c - '0');
    } else {
        digits = {combo / 100, (combo / 10) % 10, combo % 10};
    }

    std::weak_ptr<rt::Object> weak = weak_from_this();
    for (size_t k = 0; k < digits.size(); ++k) {
        Ref<NxSprite> numScore = make<NxSprite>();
        numScore->loadGraphic(rt::Dynamic(Paths::imagePath("num" + std::to_string(digits[k]))));
        numScore->screenCenter();
        numScore->x = rating->x + 43 * Float(k) - 50;
        numScore->y = rating->y + 100;
        numScore->set_cameras(hud);
        numScore->set_antialiasing(antialiasing);
        numScore->setGraphicSize(rt::floatToInt(numScore->width * 0.5));
        numScore->updateHitbox();
        numScore->acceleration->y = NxG::random->int_(200, 300);
        numScore->velocity->y -= NxG::random->int_(140, 160);
        numScore->velocity->x = NxG::random->float_(-5, 5);
        add(numScore);
        // A faded digit also leaves the state, so a long song keeps no spent sprites.
        std::weak_ptr<NxSprite> weakNum = numScore;
        scoreFade(numScore, Conductor::crochet * 0.002, nullptr, [weak, weakNum] {
            Ref<NxSprite> num = weakNum.lock();
            if (!num) return;
            if (auto self = scoreLock(weak)) self->remove(num, true);
            num->destroy();
        });
    }

    scoreFade(
        rating, Conductor::crochet * 0.001,
        [weak] {
            auto self = scoreLock(weak);
            if (!self || !self->currentTimingShown) return;
            self->currentTimingShown->set_alpha(self->currentTimingShown->alpha - 0.02);
            self->timeShown += 1;
        },
        nullptr);

    std::weak_ptr<NxSprite> weakRating = rating;
    std::weak_ptr<NxSprite> weakCombo = comboSpr;
    scoreFade(comboSpr, Conductor::crochet * 0.001, nullptr, [weak, weakCombo, weakRating] {
        if (Ref<NxSprite> spent = weakCombo.lock()) spent->destroy();
        auto self = scoreLock(weak);
        if (self && self->currentTimingShown && self->timeShown >= 20) {
            self->remove(self->currentTimingShown);
            self->currentTimingShown = nullptr;
        }
        if (Ref<NxSprite> shown = weakRating.lock()) {
            if (self) self->remove(shown, true);
            shown->destroy();
        }
    });
}

// ---- noteMiss ----

void PlayState::noteMiss(Int direction, Ref<Note> daNote) {
    if (boyfriend && boyfriend->stunned) return;
    if (combo > 5 && gf && gf->animOffsets.has("sad")) gf->playAnim("sad");
    if (combo > 49 && curStage.rfind("expo", 0) == 0) {
        scorePlaySound("Awww");
        if (curSong != "Voca" && fiestaSalsa2) fiestaSalsa2->animation->play(std::string("miss"), true);
    }
    combo = 0;
    misses += 1;

    if (!loadRep) {
        rt::Dynamic sfValue = rep ? rep->replay.get("sf") : rt::Dynamic();
        const Float sf = sfValue.isNumber() ? sfValue.toFloat() : Float(Conductor::safeFrames);
        rt::Dynamic entry = rt::Dynamic::array();
        entry.push(daNote ? daNote->strumTime : Conductor::songPosition);
        entry.push(Int(0));
        entry.push(direction);
        entry.push(166 * std::floor(sf / 60 * 1000) / 166);
        saveNotes.push_back(entry);
        saveJudge.push_back("miss");
    }

    if (accuracyMod() == 1) totalNotesHit -= 1;
    if (!daNote || !daNote->isSustainNote) songScore -= 10;

    if (VeskEngineData::setting("missSounds").toBool())
        scorePlaySound("missnote" + std::to_string(NxG::random->int_(1, 3)), NxG::random->float_(0.1, 0.2));

    if (boyfriend && direction >= 0 && size_t(direction) < dataSuffix.size())
        boyfriend->playAnim("sing" + dataSuffix[size_t(direction)] + "miss", true);
    if (luaModchart)
        luaModchart->executeState("playerOneMiss",
                                  {rt::Dynamic(direction), rt::Dynamic(Conductor::songPosition)});

    updateAccuracy();
}

// ---- updateAccuracy ----

void PlayState::updateAccuracy() {
    totalPlayed += 1;
    accuracy = totalNotesHit / totalPlayed * 100;
    if (accuracy < 0) accuracy = 0;
    accuracyDefault = totalNotesHitDefault / totalPlayed * 100;
    if (accuracyDefault < 0) accuracyDefault = 0;
}
