// The play state's record: statics, construction and the reflection block.
//
// Sections: statics, construction, late-class helpers, reflection.

#include "source/PlayState.h"

#include "source/Analysis.h"
#include "source/BackgroundDancer.h"
#include "source/BackgroundGirls.h"
#include "source/DialogueBox.h"
#include "source/Note.h"
#include "source/Replay.h"
#include "source/WebmHandler.h"
#include "source/WiggleEffect.h"
#include "source/smTools/SMFile.h"

#include <type_traits>
#include <utility>

// ---- statics ----

rt::Dynamic PlayState::SONG;
Bool PlayState::isStoryMode = false;
std::vector<std::string> PlayState::storyPlaylist;
Int PlayState::storyWeek = 0;
Int PlayState::storyDifficulty = 1;
std::string PlayState::curStage;
Int PlayState::campaignScore = 0;
Int PlayState::campaignMisses = 0;
Float PlayState::startTime = 0;
Float PlayState::songOffset = 0;

Int PlayState::shits = 0;
Int PlayState::bads = 0;
Int PlayState::goods = 0;
Int PlayState::sicks = 0;
Int PlayState::misses = 0;
Int PlayState::highestCombo = 0;

Ref<Replay> PlayState::rep;
Bool PlayState::loadRep = false;
Bool PlayState::isSM = false;
Ref<SMFile> PlayState::sm;
std::optional<std::string> PlayState::pathToSm;
Int PlayState::repPresses = 0;
Int PlayState::repReleases = 0;

Ref<PlayState> PlayState::instance;
Ref<Character> PlayState::dad;
Ref<Character> PlayState::gf;
Ref<Boyfriend> PlayState::boyfriend;
Ref<NxTypedGroup<NxSprite>> PlayState::strumLineNotes;
Ref<NxTypedGroup<NxSprite>> PlayState::playerStrums;
Ref<NxTypedGroup<NxSprite>> PlayState::cpuStrums;
Ref<NxSprite> PlayState::songPosBG;
Ref<NxBar> PlayState::songPosBar;
Ref<NxObject> PlayState::prevCamFollow;
Ref<ModchartState> PlayState::luaModchart;
Ref<WebmHandler> PlayState::webmHandler;
Float PlayState::daPixelZoom = 6;
Bool PlayState::theFunne = true;

Bool PlayState::offsetTesting = false;
Bool PlayState::inResults = false;
Int PlayState::weekSong = 0;
Int PlayState::weekScore = 0;
Float PlayState::timeCurrently = 0;
Float PlayState::timeCurrentlyR = 0;
Float PlayState::songRate = 1.5;
std::vector<Bool> PlayState::noteBools = {false, false, false, false};

// ---- construction ----

void PlayState::construct(Ref<TransitionData> transIn_, Ref<TransitionData> transOut_) {
    lyrics = make<NxText>(0, 100, 1280, std::string(), 37);
    video = make<MP4Handler>();
    wiggleShit = make<WiggleEffect>();
    MusicBeatState::construct(std::move(transIn_), std::move(transOut_));
}

// ---- late-class helpers ----
//
// A field, static or operation whose type names a class that later work adds cannot be
// converted until that class is complete here. Until then no object of it can exist, so
// the value read by name is null, a write by name clears it, and the operation does
// nothing. Including the class's header in this file switches to the real conversion.

namespace {

template <class T, class = void> struct IsComplete : std::false_type {};
template <class T> struct IsComplete<T, std::void_t<decltype(sizeof(T))>> : std::true_type {};

using Builder = rt::ClassBuilder<PlayState>;

template <class Late, class T> void lateField(Builder& r, const char* name, T PlayState::*member) {
    if constexpr (IsComplete<Late>::value) {
        r.field(name, member);
    } else {
        r.computed(
            name, [](PlayState&) { return rt::Dynamic(); },
            [member](PlayState& self, const rt::Dynamic&) { self.*member = T(); });
    }
}

template <class Late, class T> void lateStatic(Builder& r, const char* name, T* variable) {
    if constexpr (IsComplete<Late>::value) {
        r.staticField(name, variable);
    } else {
        r.staticComputed(
            name, [] { return rt::Dynamic(); }, [variable](const rt::Dynamic&) { *variable = T(); });
    }
}

template <class Late, class Fn, class... D>
void lateMethod(Builder& r, const char* name, Fn fn, D... defaults) {
    if constexpr (IsComplete<Late>::value) {
        if constexpr (sizeof...(D) > 0)
            r.method(name, fn, rt::defaults(defaults...));
        else
            r.method(name, fn);
    } else {
        r.methodWith(name, [](PlayState&, const rt::Args&) { return rt::Dynamic(); });
    }
}

} // namespace

// ---- reflection ----

RT_REFLECT(PlayState, "PlayState", MusicBeatState) {
    using P = PlayState;

    // statics
    r.staticField("SONG", &P::SONG);
    r.staticField("isStoryMode", &P::isStoryMode);
    r.staticField("storyPlaylist", &P::storyPlaylist);
    r.staticField("storyWeek", &P::storyWeek);
    r.staticField("storyDifficulty", &P::storyDifficulty);
    r.staticField("curStage", &P::curStage);
    r.staticField("campaignScore", &P::campaignScore);
    r.staticField("campaignMisses", &P::campaignMisses);
    r.staticField("startTime", &P::startTime);
    r.staticField("songOffset", &P::songOffset);
    r.staticField("shits", &P::shits);
    r.staticField("bads", &P::bads);
    r.staticField("goods", &P::goods);
    r.staticField("sicks", &P::sicks);
    r.staticField("misses", &P::misses);
    r.staticField("highestCombo", &P::highestCombo);
    lateStatic<Replay>(r, "rep", &P::rep);
    r.staticField("loadRep", &P::loadRep);
    r.staticField("isSM", &P::isSM);
    lateStatic<SMFile>(r, "sm", &P::sm);
    r.staticField("pathToSm", &P::pathToSm);
    r.staticField("repPresses", &P::repPresses);
    r.staticField("repReleases", &P::repReleases);
    r.staticField("instance", &P::instance);
    lateStatic<Character>(r, "dad", &P::dad);
    lateStatic<Character>(r, "gf", &P::gf);
    lateStatic<Boyfriend>(r, "boyfriend", &P::boyfriend);
    r.staticField("strumLineNotes", &P::strumLineNotes);
    r.staticField("playerStrums", &P::playerStrums);
    r.staticField("cpuStrums", &P::cpuStrums);
    r.staticField("songPosBG", &P::songPosBG);
    r.staticField("songPosBar", &P::songPosBar);
    r.staticField("prevCamFollow", &P::prevCamFollow);
    lateStatic<ModchartState>(r, "luaModchart", &P::luaModchart);
    lateStatic<WebmHandler>(r, "webmHandler", &P::webmHandler);
    r.staticField("daPixelZoom", &P::daPixelZoom);
    r.staticField("theFunne", &P::theFunne);
    r.staticField("offsetTesting", &P::offsetTesting);
    r.staticField("inResults", &P::inResults);
    r.staticField("weekSong", &P::weekSong);
    r.staticField("weekScore", &P::weekScore);
    r.staticField("timeCurrently", &P::timeCurrently);
    r.staticField("timeCurrentlyR", &P::timeCurrentlyR);
    r.staticField("songRate", &P::songRate);
    r.staticField("noteBools", &P::noteBools);

    // song, progress and presence
    r.field("curSong", &P::curSong);
    r.field("songLength", &P::songLength);
    r.field("vocals", &P::vocals);
    r.field("generatedMusic", &P::generatedMusic);
    r.field("startingSong", &P::startingSong);
    r.field("startedCountdown", &P::startedCountdown);
    r.field("songStarted", &P::songStarted);
    r.field("paused", &P::paused);
    r.field("canPause", &P::canPause);
    r.field("inCutscene", &P::inCutscene);
    r.field("talking", &P::talking);
    r.field("dialogue", &P::dialogue);
    r.field("startTimer", &P::startTimer);
    r.field("songTime", &P::songTime);
    r.field("previousFrameTime", &P::previousFrameTime);
    r.field("lastReportedPlayheadPosition", &P::lastReportedPlayheadPosition);
    r.field("updateFrame", &P::updateFrame);
    r.field("executeModchart", &P::executeModchart);
    r.field("storyDifficultyText", &P::storyDifficultyText);
    r.field("iconRPC", &P::iconRPC);
    r.field("detailsText", &P::detailsText);
    r.field("detailsPausedText", &P::detailsPausedText);
    r.field("cannotDie", &P::cannotDie);
    r.field("perfectMode", &P::perfectMode);
    r.field("stopUpdate", &P::stopUpdate);
    r.field("usedTimeTravel", &P::usedTimeTravel);

    // cameras and view
    r.field("camGame", &P::camGame);
    r.field("camHUD", &P::camHUD);
    r.field("camFollow", &P::camFollow);
    r.field("camZooming", &P::camZooming);
    r.field("defaultCamZoom", &P::defaultCamZoom);
    r.field("gfSpeed", &P::gfSpeed);
    r.field("idleToBeat", &P::idleToBeat);
    r.field("idleBeat", &P::idleBeat);
    r.field("originalX", &P::originalX);
    r.field("triggeredAlready", &P::triggeredAlready);
    r.field("allowedToHeadbang", &P::allowedToHeadbang);

    // notes and lanes
    lateField<Note>(r, "notes", &P::notes);
    lateField<Note>(r, "unspawnNotes", &P::unspawnNotes);
    r.field("strumLine", &P::strumLine);
    r.field("keys", &P::keys);
    r.field("dataSuffix", &P::dataSuffix);
    r.field("dataColor", &P::dataColor);
    r.field("mashing", &P::mashing);
    r.field("mashViolations", &P::mashViolations);

    // scoring
    r.field("health", &P::health);
    r.field("combo", &P::combo);
    r.field("songScore", &P::songScore);
    r.field("songScoreDef", &P::songScoreDef);
    r.field("accuracy", &P::accuracy);
    r.field("accuracyDefault", &P::accuracyDefault);
    r.field("totalNotesHit", &P::totalNotesHit);
    r.field("totalNotesHitDefault", &P::totalNotesHitDefault);
    r.field("totalPlayed", &P::totalPlayed);
    r.field("curSection", &P::curSection);
    r.field("ss", &P::ss);
    r.field("nps", &P::nps);
    r.field("maxNPS", &P::maxNPS);
    r.field("notesHitArray", &P::notesHitArray);
    r.field("timeShown", &P::timeShown);
    r.field("currentTimingShown", &P::currentTimingShown);

    // HUD
    r.field("healthBarBG", &P::healthBarBG);
    r.field("healthBar", &P::healthBar);
    lateField<HealthIcon>(r, "iconP1", &P::iconP1);
    lateField<HealthIcon>(r, "iconP2", &P::iconP2);
    r.field("scoreTxt", &P::scoreTxt);
    r.field("replayTxt", &P::replayTxt);
    r.field("botPlayState", &P::botPlayState);
    r.field("songPositionBar", &P::songPositionBar);
    r.field("lyrics", &P::lyrics);
    r.field("lyricsArray", &P::lyricsArray);

    // replay recording
    r.field("saveNotes", &P::saveNotes);
    r.field("saveJudge", &P::saveJudge);
    lateField<Analysis>(r, "replayAna", &P::replayAna);

    // script, shader and video
    lateField<WiggleEffect>(r, "wiggleShit", &P::wiggleShit);
    lateField<WiggleEffect>(r, "luaWiggles", &P::luaWiggles);
    r.field("useVideo", &P::useVideo);
    r.field("videoSprite", &P::videoSprite);
    r.field("removedVideo", &P::removedVideo);
    r.field("video", &P::video);

    // stage props
    r.field("halloweenBG", &P::halloweenBG);
    r.field("metroTrain", &P::metroTrain);
    r.field("fastCar", &P::fastCar);
    r.field("upperBoppers", &P::upperBoppers);
    r.field("bottomBoppers", &P::bottomBoppers);
    r.field("santa", &P::santa);
    r.field("fiestaSalsa", &P::fiestaSalsa);
    r.field("fiestaSalsa2", &P::fiestaSalsa2);
    r.field("fiestaSalsa3", &P::fiestaSalsa3);
    r.field("light1", &P::light1);
    r.field("simpsBoppers", &P::simpsBoppers);
    r.field("bgblack", &P::bgblack);
    r.field("perfect", &P::perfect);
    r.field("start", &P::start);
    r.field("metroCityLights", &P::metroCityLights);
    lateField<BackgroundDancer>(r, "grpLimoDancers", &P::grpLimoDancers);
    lateField<BackgroundGirls>(r, "bgGirls", &P::bgGirls);
    r.field("trainSound", &P::trainSound);
    r.field("isHalloween", &P::isHalloween);

    // stage-effect state
    r.field("fastCarCanDrive", &P::fastCarCanDrive);
    r.field("trainMoving", &P::trainMoving);
    r.field("trainFrameTiming", &P::trainFrameTiming);
    r.field("trainCars", &P::trainCars);
    r.field("trainFinishing", &P::trainFinishing);
    r.field("trainCooldown", &P::trainCooldown);
    r.field("startedMoving", &P::startedMoving);
    r.field("lightningStrikeBeat", &P::lightningStrikeBeat);
    r.field("lightningOffset", &P::lightningOffset);
    r.field("curLight", &P::curLight);

    // fields that keep their initial values
    r.field("endingSong", &P::endingSong);
    r.field("isSMFile", &P::isSMFile);
    r.field("halloweenLevel", &P::halloweenLevel);
    r.field("upHold", &P::upHold);
    r.field("downHold", &P::downHold);
    r.field("rightHold", &P::rightHold);
    r.field("leftHold", &P::leftHold);
    r.field("playingDathing", &P::playingDathing);
    r.field("danced", &P::danced);
    r.field("fc", &P::fc);
    r.field("debugNum", &P::debugNum);
    r.field("currentBPM", &P::currentBPM);
    r.field("currentFrames", &P::currentFrames);
    r.field("etternaModeScore", &P::etternaModeScore);
    r.field("fuckingVolume", &P::fuckingVolume);
    r.field("hits", &P::hits);
    r.field("offsetTest", &P::offsetTest);
    r.field("limo", &P::limo);
    r.field("funneEffect", &P::funneEffect);
    r.field("veskEngineWatermark", &P::veskEngineWatermark);
    r.field("songName", &P::songName);

    // operations
    r.method("addObject", &P::addObject);
    r.method("removeObject", &P::removeObject);
    r.method("create", &P::create);
    lateMethod<DialogueBox>(r, "schoolIntro", &P::schoolIntro);
    lateMethod<DialogueBox>(r, "veggieIntro", &P::veggieIntro);
    r.method("startCountdown", &P::startCountdown);
    r.method("getKey", &P::getKey);
    r.method("releaseInput", &P::releaseInput);
    r.method("handleInput", &P::handleInput);
    r.method("startSong", &P::startSong);
    r.method("generateSong", &P::generateSong);
    lateMethod<Note>(r, "sortByShit", &P::sortByShit);
    r.method("generateStaticArrows", &P::generateStaticArrows);
    r.method("appearStaticArrows", &P::appearStaticArrows);
    r.method("tweenCamIn", &P::tweenCamIn);
    r.method("openSubState", &P::openSubState);
    r.method("closeSubState", &P::closeSubState);
    r.method("resyncVocals", &P::resyncVocals);
    r.method("update", &P::update);
    r.method("endSong", &P::endSong);
    lateMethod<Note>(r, "popUpScore", &P::popUpScore);
    r.method("NearlyEquals", &P::NearlyEquals, rt::defaults(Float(10)));
    r.method("keyShit", &P::keyShit);
    r.method("findByTime", &P::findByTime);
    r.method("findByTimeIndex", &P::findByTimeIndex);
    r.method("focusOut", &P::focusOut);
    r.method("focusIn", &P::focusIn);
    r.method("backgroundVideo", &P::backgroundVideo);
    lateMethod<Note>(r, "noteMiss", &P::noteMiss);
    r.method("updateAccuracy", &P::updateAccuracy);
    lateMethod<Note>(r, "getKeyPresses", &P::getKeyPresses);
    lateMethod<Note>(r, "noteCheck", &P::noteCheck);
    lateMethod<Note>(r, "goodNoteHit", &P::goodNoteHit, true);
    r.method("resetFastCar", &P::resetFastCar);
    r.method("fastCarDrive", &P::fastCarDrive);
    r.method("trainStart", &P::trainStart);
    r.method("updateTrainPos", &P::updateTrainPos);
    r.method("trainReset", &P::trainReset);
    r.method("lightningStrikeShit", &P::lightningStrikeShit);
    r.method("stepHit", &P::stepHit);
    r.method("beatHit", &P::beatHit);
    r.factory();
}
