// The play state's record: statics, construction and the reflection block.
//
// Sections: statics, construction, reflection.

#include "source/PlayState.h"

#include "source/Analysis.h"
#include "source/BackgroundDancer.h"
#include "source/BackgroundGirls.h"
#include "source/Boyfriend.h"
#include "source/Character.h"
#include "source/DialogueBox.h"
#include "source/HealthIcon.h"
#include "source/ModchartState.h"
#include "source/Note.h"
#include "source/Replay.h"
#include "source/WebmHandler.h"
#include "source/WiggleEffect.h"
#include "source/smTools/SMFile.h"

#include <utility>

// ---- statics ----

rt::Dynamic PlayState::SONG;
// These statics belong to the program, not to one play state: the values here hold at program
// start only, and construct resets none of them. A value from one song is still there in the next
// unless some code sets it again.
Bool PlayState::isStoryMode = false;
// Starts empty, so code that takes the first entry must test for that.
std::vector<std::string> PlayState::storyPlaylist;
Int PlayState::storyWeek = 0;
// Starts at 1, not 0. The pause screen turns the number into a name with
// CoolUtil::difficultyFromInt and shows an empty line when that finds none.
Int PlayState::storyDifficulty = 1;
std::string PlayState::curStage;
// Being static, this and campaignMisses survive the switch from one play state to the next, which
// a member of the object could not do.
Int PlayState::campaignScore = 0;
Int PlayState::campaignMisses = 0;
// The pause screen sets this back to 0 before it restarts the song or leaves for a menu.
Float PlayState::startTime = 0;
// In milliseconds. The pause screen steps it by 1 and leaves it in place on restart, so the next
// run of the song sees the new value.
Float PlayState::songOffset = 0;

// The counters from here to highestCombo start at 0 once, at program start. A new play state does
// not clear them by being constructed.
Int PlayState::shits = 0;
Int PlayState::bads = 0;
Int PlayState::goods = 0;
Int PlayState::sicks = 0;
// Separate from campaignMisses above; a change to one does not reach the other.
Int PlayState::misses = 0;
Int PlayState::highestCombo = 0;

// An empty Ref until something is assigned. loadRep is a flag of its own, so it alone does not
// prove that this holds an object.
Ref<Replay> PlayState::rep;
// The pause screen clears this on the way to a menu but not on a restart, so a restarted replay is
// still a replay.
Bool PlayState::loadRep = false;
// Passed with pathToSm and isStoryMode to SongOffsetFile::folderOf, which works out the folder of
// the song's offset file. The three must therefore describe the same song.
Bool PlayState::isSM = false;
Ref<SMFile> PlayState::sm;
// No value is distinct from an empty path; readers must test it before taking the string.
std::optional<std::string> PlayState::pathToSm;
Int PlayState::repPresses = 0;
Int PlayState::repReleases = 0;

// Null before the first play state, so users such as the pause screen test it. A Ref shares
// ownership: while this is set, the play state stays alive even after a switch.
Ref<PlayState> PlayState::instance;
// This and the objects that follow are static Refs as well: null until assigned, and kept alive by
// the static until it is replaced or cleared.
Ref<Character> PlayState::dad;
Ref<Character> PlayState::gf;
Ref<Boyfriend> PlayState::boyfriend;
// The three groups are null at first, not empty, so a loop over their members needs a null test
// before it.
Ref<NxTypedGroup<NxSprite>> PlayState::strumLineNotes;
Ref<NxTypedGroup<NxSprite>> PlayState::playerStrums;
Ref<NxTypedGroup<NxSprite>> PlayState::cpuStrums;
Ref<NxSprite> PlayState::songPosBG;
Ref<NxBar> PlayState::songPosBar;
Ref<NxObject> PlayState::prevCamFollow;
// Null means that no script is running. The pause screen empties this on exit before it ends the
// script, so the null test stays dependable while the script shuts down.
Ref<ModchartState> PlayState::luaModchart;
Ref<WebmHandler> PlayState::webmHandler;
// A scale that starts at 6 and can be written by name, since the reflection block exposes it.
Float PlayState::daPixelZoom = 6;
Bool PlayState::theFunne = true;

Bool PlayState::offsetTesting = false;
Bool PlayState::inResults = false;
Int PlayState::weekSong = 0;
Int PlayState::weekScore = 0;
Float PlayState::timeCurrently = 0;
Float PlayState::timeCurrentlyR = 0;
Float PlayState::songRate = 1.5;
// Four entries exist from the start, so indices 0 to 3 can be read before anything is written.
// Code that replaces the vector by name must keep that length for such reads to hold.
std::vector<Bool> PlayState::noteBools = {false, false, false, false};

// ---- construction ----

void PlayState::construct(Ref<TransitionData> transIn_, Ref<TransitionData> transOut_) {
    // These four objects are made before the base is constructed, so they already exist for
    // anything the base's construct may reach. The text is 1280 wide, sits at y = 100 and starts
    // empty.
    lyrics = make<NxText>(0, 100, 1280, std::string(), 37);
    video = make<MP4Handler>();
    wiggleShit = make<WiggleEffect>();
    replayAna = make<Analysis>();
    // Comes last, and moves both transitions on to the base: the parameters must not be used after
    // this line.
    MusicBeatState::construct(std::move(transIn_), std::move(transOut_));
}

// ---- reflection ----

RT_REFLECT(PlayState, "PlayState", MusicBeatState) {
    using P = PlayState;

    // statics
    r.staticField("SONG", &P::SONG);
    // Static fields are registered by the address of the one shared variable, so a write by name
    // changes it for the whole program at once. The string is the public name and has to stay when
    // the C++ member is renamed.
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
    r.staticField("rep", &P::rep);
    r.staticField("loadRep", &P::loadRep);
    r.staticField("isSM", &P::isSM);
    r.staticField("sm", &P::sm);
    // An optional string, so code that reads it by name has to be ready for no value as well as
    // for text.
    r.staticField("pathToSm", &P::pathToSm);
    r.staticField("repPresses", &P::repPresses);
    r.staticField("repReleases", &P::repReleases);
    // Lets code that works by name get from the class to the play state of the moment, and from
    // there to the object fields below; null when there is none.
    r.staticField("instance", &P::instance);
    r.staticField("dad", &P::dad);
    r.staticField("gf", &P::gf);
    r.staticField("boyfriend", &P::boyfriend);
    r.staticField("strumLineNotes", &P::strumLineNotes);
    r.staticField("playerStrums", &P::playerStrums);
    r.staticField("cpuStrums", &P::cpuStrums);
    r.staticField("songPosBG", &P::songPosBG);
    r.staticField("songPosBar", &P::songPosBar);
    r.staticField("prevCamFollow", &P::prevCamFollow);
    r.staticField("luaModchart", &P::luaModchart);
    r.staticField("webmHandler", &P::webmHandler);
    r.staticField("daPixelZoom", &P::daPixelZoom);
    r.staticField("theFunne", &P::theFunne);
    r.staticField("offsetTesting", &P::offsetTesting);
    r.staticField("inResults", &P::inResults);
    r.staticField("weekSong", &P::weekSong);
    r.staticField("weekScore", &P::weekScore);
    r.staticField("timeCurrently", &P::timeCurrently);
    r.staticField("timeCurrentlyR", &P::timeCurrentlyR);
    r.staticField("songRate", &P::songRate);
    // The whole vector is registered under one name, not its entries one by one.
    r.staticField("noteBools", &P::noteBools);

    // song, progress and presence
    r.field("curSong", &P::curSong);
    // From here on the entries are pointers to members: they hold no value themselves and need a
    // play state object to be read or written.
    r.field("songLength", &P::songLength);
    r.field("vocals", &P::vocals);
    r.field("generatedMusic", &P::generatedMusic);
    r.field("startingSong", &P::startingSong);
    r.field("startedCountdown", &P::startedCountdown);
    r.field("songStarted", &P::songStarted);
    // Writing a plain data member by name only stores the value. No method runs, so setting this
    // one does not open or close the pause screen.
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
    // The cameras are object fields, unlike prevCamFollow above, which is static and so carries
    // over to the next play state.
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
    r.field("notes", &P::notes);
    // Separate from the notes group: an object put in one of the two by name does not appear in
    // the other.
    r.field("unspawnNotes", &P::unspawnNotes);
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
    // Each value with a "Def" or "Default" partner is a member of its own. Setting songScore by
    // name leaves songScoreDef as it was, and the same goes for accuracy and totalNotesHit.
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
    r.field("iconP1", &P::iconP1);
    r.field("iconP2", &P::iconP2);
    r.field("scoreTxt", &P::scoreTxt);
    r.field("replayTxt", &P::replayTxt);
    r.field("botPlayState", &P::botPlayState);
    r.field("songPositionBar", &P::songPositionBar);
    // One of the four members that construct fills, with video, wiggleShit and replayAna. They are
    // set on every constructed play state, even before create has run.
    r.field("lyrics", &P::lyrics);
    r.field("lyricsArray", &P::lyricsArray);

    // replay recording
    r.field("saveNotes", &P::saveNotes);
    r.field("saveJudge", &P::saveJudge);
    r.field("replayAna", &P::replayAna);

    // script, shader and video
    r.field("wiggleShit", &P::wiggleShit);
    r.field("luaWiggles", &P::luaWiggles);
    // The pause screen reads this flag first: while it is false, it neither pauses nor stops a
    // background video.
    r.field("useVideo", &P::useVideo);
    // May be null even when useVideo is on; the pause screen tests it before it takes the sprite
    // out.
    r.field("videoSprite", &P::videoSprite);
    // Set by the pause screen when it stops the background video, so other code can tell that the
    // sprite is no longer on the stage.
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
    r.field("grpLimoDancers", &P::grpLimoDancers);
    r.field("bgGirls", &P::bgGirls);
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
    // Not the static isSM registered above: the pause screen decides by isSM, and a write to this
    // field does not change that one.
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
    // Methods are registered as member pointers, so a call by name needs a play state object and
    // arguments that fit the C++ signature.
    r.method("removeObject", &P::removeObject);
    r.method("create", &P::create);
    r.method("schoolIntro", &P::schoolIntro);
    r.method("veggieIntro", &P::veggieIntro);
    r.method("startCountdown", &P::startCountdown);
    r.method("getKey", &P::getKey);
    r.method("releaseInput", &P::releaseInput);
    r.method("handleInput", &P::handleInput);
    r.method("startSong", &P::startSong);
    r.method("generateSong", &P::generateSong);
    r.method("sortByShit", &P::sortByShit);
    r.method("generateStaticArrows", &P::generateStaticArrows);
    r.method("appearStaticArrows", &P::appearStaticArrows);
    r.method("tweenCamIn", &P::tweenCamIn);
    r.method("openSubState", &P::openSubState);
    r.method("closeSubState", &P::closeSubState);
    r.method("resyncVocals", &P::resyncVocals);
    // A pointer to a virtual member still dispatches on the object's real type: a call by name on
    // a subclass runs the subclass's version.
    r.method("update", &P::update);
    r.method("endSong", &P::endSong);
    r.method("popUpScore", &P::popUpScore);
    // A call by name that leaves out the last argument gets 10. The default has to be given here,
    // since a member pointer does not carry it, and it is written as a Float to fit the parameter.
    r.method("NearlyEquals", &P::NearlyEquals, rt::defaults(Float(10)));
    r.method("keyShit", &P::keyShit);
    r.method("findByTime", &P::findByTime);
    r.method("findByTimeIndex", &P::findByTimeIndex);
    r.method("focusOut", &P::focusOut);
    r.method("focusIn", &P::focusIn);
    r.method("backgroundVideo", &P::backgroundVideo);
    r.method("noteMiss", &P::noteMiss);
    r.method("updateAccuracy", &P::updateAccuracy);
    r.method("getKeyPresses", &P::getKeyPresses);
    r.method("noteCheck", &P::noteCheck);
    // Called by name without its last argument, this receives true. A change of the default in the
    // class has to be repeated here, or calls by name and direct calls would differ.
    r.method("goodNoteHit", &P::goodNoteHit, rt::defaults(true));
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
