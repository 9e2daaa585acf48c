#pragma once
// The song-playing screen's record: the statics through which other screens hand a song to
// it and read results back, every instance field with its initial value, and the operations.
// Everything here is reachable by name (the script bridge relies on it).
//
// Operations live in files by concern: PlayState.cpp (record, construction, reflection),
// PlayStateCreate.cpp (scene), PlayStateStage.cpp (stage set-up and its effect sprites),
// PlayStateStart.cpp (intros, countdown, song start), PlayStateChart.cpp (chart to notes),
// PlayStateArrows.cpp (receptor rows), PlayStateUpdate.cpp (frame update), PlayStateInput.cpp
// (keys and hit detection), PlayStateScore.cpp (judgement, score, health), PlayStateBeats.cpp
// (beat and step reactions, stage effects), PlayStateEnd.cpp (song end), PlayStateHooks.cpp
// (script and video hooks, pause and focus).
//
// Field types of other game classes (notes, characters, icons, the replay, scripts) are
// declared ahead here; PlayState.cpp includes each of their headers, since its reflection
// block needs the complete classes, and it compiles alone in every build (cmake/Tuvolo.cmake),
// so a header it forgets is a compile error rather than a field some build cannot reach.
//
// Sections: statics, instance fields by role, operations.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "nexus/NxCamera.h"
#include "nexus/NxObject.h"
#include "nexus/NxSprite.h"
#include "nexus/NxSubState.h"
#include "nexus/group/NxTypedGroup.h"
#include "nexus/sound/NxSound.h"
#include "nexus/text/NxText.h"
#include "nexus/ui/NxBar.h"
#include "nexus/util/NxTimer.h"
#include "platform/display/KeyboardEvent.h"
#include "source/MP4Handler.h"
#include "source/MusicBeatState.h"

class Analysis;
class BackgroundDancer;
class BackgroundGirls;
class Boyfriend;
class Character;
class DialogueBox;
class HealthIcon;
class ModchartState;
class Note;
class Replay;
class ReplayIndex;
class ScrollSpeedTrack;
class SMFile;
class SongAudioPreload;
class TimingStruct;
class WebmHandler;
class WiggleEffect;

class PlayState : public MusicBeatState {
    RT_CLASS(PlayState)

    // ---- statics: chart and story hand-over ----
    static rt::Dynamic SONG; // the chart record
    static Bool isStoryMode;
    static std::vector<std::string> storyPlaylist;
    static Int storyWeek;
    static Int storyDifficulty; // 0 easy, 1 normal, 2 hard
    static std::string curStage;
    static Int campaignScore;
    static Int campaignMisses;
    static Float startTime;  // ms
    static Float songOffset; // ms

    // ---- statics: judgement counters ----
    static Int shits;
    static Int bads;
    static Int goods;
    static Int sicks;
    static Int misses;
    static Int highestCombo;

    // ---- statics: replay and imported charts ----
    static Ref<Replay> rep;
    static Bool loadRep;
    static Bool isSM;
    static Ref<SMFile> sm;
    static std::optional<std::string> pathToSm;
    static Int repPresses;
    static Int repReleases;

    // ---- statics: scene objects for other screens and the script bridge ----
    static Ref<PlayState> instance;
    static Ref<Character> dad;
    static Ref<Character> gf;
    static Ref<Boyfriend> boyfriend;
    static Ref<NxTypedGroup<NxSprite>> strumLineNotes;
    static Ref<NxTypedGroup<NxSprite>> playerStrums;
    static Ref<NxTypedGroup<NxSprite>> cpuStrums;
    static Ref<NxSprite> songPosBG;
    static Ref<NxBar> songPosBar;
    static Ref<NxObject> prevCamFollow;
    static Ref<ModchartState> luaModchart;
    static Ref<WebmHandler> webmHandler;
    static Float daPixelZoom;
    static Bool theFunne;

    // ---- statics without a role in the play ----
    static Bool offsetTesting;
    static Bool inResults;
    static Int weekSong;
    static Int weekScore;
    static Float timeCurrently;
    static Float timeCurrentlyR;
    static Float songRate;
    static std::vector<Bool> noteBools;

    // ---- song, progress and presence ----
    std::string curSong;
    Float songLength = 0; // ms
    Ref<NxSound> vocals;
    // The instrumental and the vocals, decoding while the countdown runs; the song's start
    // takes them (waiting for them if it must).
    std::shared_ptr<SongAudioPreload> audioPreload;
    Bool generatedMusic = false;
    Bool startingSong = false;
    Bool startedCountdown = false;
    Bool songStarted = false;
    Bool paused = false;
    Bool canPause = true;
    Bool inCutscene = false;
    Bool talking = true;
    std::vector<std::string> dialogue = {"dad:blah blah blah", "bf:coolswag"};
    Ref<NxTimer> startTimer;
    Float songTime = 0;
    Int previousFrameTime = 0;
    Int lastReportedPlayheadPosition = 0;
    Int updateFrame = 0;
    // The chart's tempo map, built as the chart loads (TempoMap): put in use again once the
    // screen's base set-up has emptied the segments, it sets the tempo and counts the steps.
    std::vector<Ref<TimingStruct>> tempoMap;
    Bool executeModchart = false;
    std::string storyDifficultyText;
    std::string iconRPC;
    std::string detailsText;
    std::string detailsPausedText;
    Bool cannotDie = false;
    Bool perfectMode = false;
    Bool stopUpdate = false;
    Bool usedTimeTravel = false;

    // ---- cameras and view ----
    Ref<NxCamera> camGame;
    Ref<NxCamera> camHUD;
    Ref<NxObject> camFollow;
    Bool camZooming = false;
    Float defaultCamZoom = 1.05;
    Int gfSpeed = 1;
    Bool idleToBeat = true;
    Int idleBeat = 4;
    Float originalX = 0;
    Bool triggeredAlready = false;
    Bool allowedToHeadbang = false;

    // ---- notes and lanes ----
    Ref<NxTypedGroup<Note>> notes;
    std::vector<Ref<Note>> unspawnNotes;
    Ref<NxSprite> strumLine;
    std::vector<Bool> keys = {false, false, false, false};
    std::vector<std::string> dataSuffix = {"LEFT", "DOWN", "UP", "RIGHT"};
    std::vector<std::string> dataColor = {"purple", "blue", "green", "red"};
    Int mashing = 0;
    Int mashViolations = 0;

    // ---- scoring ----
    Float health = 1;
    Int combo = 0;
    Int songScore = 0;
    Int songScoreDef = 0;
    Float accuracy = 0;
    Float accuracyDefault = 0;
    Float totalNotesHit = 0;
    Float totalNotesHitDefault = 0;
    Int totalPlayed = 0;
    Int curSection = 0;
    Bool ss = false;
    Int nps = 0;
    Int maxNPS = 0;
    std::vector<Float> notesHitArray;  // hit times in ms, newest first
    std::vector<Float> npsHitsPending; // hits since the list was last aged, oldest first
    // What shows a hit (its rating, combo, digits and timing text) is made for this many hits a
    // frame; the others are scored alike but not shown, so a frame of thousands of hits makes
    // a few sprites, not thousands.
    static constexpr Int kPopUpsPerFrame = 8;
    Int popUpsThisFrame = 0;
    Int timeShown = 0;
    Ref<NxText> currentTimingShown;

    // ---- HUD ----
    Ref<NxSprite> healthBarBG;
    Ref<NxBar> healthBar;
    Ref<HealthIcon> iconP1;
    Ref<HealthIcon> iconP2;
    Ref<NxText> scoreTxt;
    Ref<NxText> replayTxt;
    Ref<NxText> botPlayState;
    Float songPositionBar = 0;
    Ref<NxText> lyrics;
    std::vector<std::string> lyricsArray;

    // ---- replay recording ----
    rt::Array saveNotes;
    std::vector<std::string> saveJudge;
    Ref<Analysis> replayAna;

    // ---- script, shader and video ----
    Ref<WiggleEffect> wiggleShit;
    std::vector<Ref<WiggleEffect>> luaWiggles;
    Bool useVideo = false;
    Ref<NxSprite> videoSprite;
    Bool removedVideo = false;
    Ref<MP4Handler> video;

    // ---- stage props ----
    Ref<NxSprite> halloweenBG;
    Ref<NxSprite> metroTrain;
    Ref<NxSprite> fastCar;
    Ref<NxSprite> upperBoppers;
    Ref<NxSprite> bottomBoppers;
    Ref<NxSprite> santa;
    Ref<NxSprite> fiestaSalsa;
    Ref<NxSprite> fiestaSalsa2;
    Ref<NxSprite> fiestaSalsa3;
    Ref<NxSprite> light1;
    Ref<NxSprite> simpsBoppers;
    Ref<NxSprite> bgblack;
    Ref<NxSprite> perfect;
    Ref<NxSprite> start;
    Ref<NxTypedGroup<NxSprite>> metroCityLights;
    Ref<NxTypedGroup<BackgroundDancer>> grpLimoDancers;
    Ref<BackgroundGirls> bgGirls;
    Ref<NxSound> trainSound;
    Bool isHalloween = false;

    // ---- stage-effect state ----
    Bool fastCarCanDrive = true;
    Bool trainMoving = false;
    Float trainFrameTiming = 0;
    Int trainCars = 8;
    Bool trainFinishing = false;
    Int trainCooldown = 0;
    Bool startedMoving = false;
    Int lightningStrikeBeat = 0;
    Int lightningOffset = 8;
    Int curLight = 0;

    // ---- fields that keep their initial values ----
    Bool endingSong = false;
    Bool isSMFile = false;
    Bool halloweenLevel = false;
    Bool upHold = false;
    Bool downHold = false;
    Bool rightHold = false;
    Bool leftHold = false;
    Bool playingDathing = false;
    Bool danced = false;
    Bool fc = true;
    Int debugNum = 0;
    Int currentBPM = 0;
    Int currentFrames = 0;
    Int etternaModeScore = 0;
    Float fuckingVolume = 1;
    std::vector<Float> hits;
    Float offsetTest = 0;
    Ref<NxSprite> limo;
    Ref<NxSprite> funneEffect;
    Ref<NxText> veskEngineWatermark;
    Ref<NxText> songName;

    // The lyric line, the video handler (which silences the music and turns auto-pause
    // off), then the base.
    void construct(Ref<TransitionData> transIn = nullptr, Ref<TransitionData> transOut = nullptr);

    // ---- operations, in declaration order ----
    void addObject(Ref<NxBasic> object);
    void removeObject(Ref<NxBasic> object);
    void create() override;
    void schoolIntro(Ref<DialogueBox> dialogueBox);
    void veggieIntro(Ref<DialogueBox> dialogueBox);
    void startCountdown();
    std::optional<std::string> getKey(Int charCode);
    void releaseInput(Ref<display::KeyboardEvent> evt);
    void handleInput(Ref<display::KeyboardEvent> evt);
    void startSong();
    void generateSong(std::string dataPath);
    // The vocals' asset id, or empty when the song plays none.
    std::string vocalsId() const;
    Int sortByShit(Ref<Note> obj1, Ref<Note> obj2);
    void generateStaticArrows(Int player);
    void appearStaticArrows();
    void tweenCamIn();
    void openSubState(Ref<NxSubState> subState) override;
    void closeSubState() override;
    void resyncVocals();
    void update(Float elapsed) override;
    void endSong();
    void popUpScore(Ref<Note> daNote);
    Bool NearlyEquals(Float value1, Float value2, Float unimportantDifference = 10);
    void keyShit();
    rt::Dynamic findByTime(Float time);
    Int findByTimeIndex(Float time);
    void focusOut();
    void focusIn();
    void backgroundVideo(std::string source);
    void noteMiss(Int direction, Ref<Note> daNote);
    void updateAccuracy();
    Int getKeyPresses(Ref<Note> note);
    void noteCheck(std::vector<Bool> controlArray, Ref<Note> note);
    void goodNoteHit(Ref<Note> note, Bool resetMashViolation = true);
    void resetFastCar();
    void fastCarDrive();
    void trainStart();
    void updateTrainPos();
    void trainReset();
    void lightningStrikeShit();
    void stepHit() override;
    void beatHit() override;

    // ---- beat and video helpers, not reachable by name ----
    // The presence texts of the song in play: details, and the score line without the line
    // break some callers put in front.
    std::string presenceDetails() const;
    std::string presenceScore() const;
    // The score line after a line break, as the state line shows it.
    std::string presenceScoreBelow() const;
    // The chart's section a step lies in (sixteen steps each), or null.
    rt::Dynamic sectionAtStep(Int step) const;
    void beatCameraBump();
    void beatSongEffects();
    void beatStageEffects();
    // The window focus handlers of a background video (focusOut and focusIn on the stage's
    // deactivate and activate events).
    void addFocusHandlers();
    void removeFocusHandlers();
    // The player's position on screen, where the pause and game-over screens open ((0, 0)
    // without a player).
    std::pair<Float, Float> playerOnScreen() const;
    // The frame update's watch over a background video: once it has ended, its sprite and
    // the focus handlers go, once.
    void checkVideoEnded();
    // Leaving for another screen with a background video: the current handler stops, its
    // sprite and the focus handlers go.
    void stopBackgroundVideo();
    // Leaving the screen forgets its background video's handler as the current one, closes
    // its script and lets go of the statics that lead to its scene.
    void destroy() override;
    // Closes the song's script state, if one is open.
    static void closeScript();

    // ---- helpers of the operations, not reachable by name ----
    // Scroll so that the target is at the camera's centre now.
    static void focusCamera(const Ref<NxCamera>& camera, const Ref<NxObject>& target);
    // The world camera's follow lerp at the frame rate now shown.
    static Float followLerpForFps();
    void blackoutIntro();
    void setNotesCameras(const ArrayRef<Ref<NxCamera>>& cameras);
    // Every note within 3.5 s of its time joins the live notes, up to kMostLiveNotes live: a
    // chart denser than that keeps its later notes back until live ones leave. A note whose
    // time has come joins whatever the count, to be judged in the step: the bot's and the
    // opponent's at once, the player's once past its window.
    void spawnDueNotes();
    static constexpr Int kMostLiveNotes = 512;
    // Whether a note still to join would join now.
    Bool joinsNow(const Note& note, Int live) const;
    // Judges the chart from where it was last judged up to target (ms): the song position
    // stops at every note time between, in order, and at target, each stop spawning, placing
    // and judging the notes (the opponent's, the player's misses, the bot's hits or held
    // pieces) as a step would. A frame longer than the engine lets a step advance (or the
    // music's end) is judged this way, so that every note is judged at its own time.
    void judgeChartUntil(Float target);
    Float chartJudgedTo = -std::numeric_limits<Float>::infinity(); // ms
    // How far the song may move in one step before the step is judged note by note: as far
    // as the engine lets a step's elapsed time go (maxElapsed), in ms.
    static Float maxStepMs();
    // The tweens' share of the step time the engine's cut left out, while the song plays.
    void catchUpTweens();
    // The furthest song time (songPos) the script's updates have counted, for its elapsed.
    Float scriptSongPos = 0;
    // The note pass over every live note, then for one note.
    void runNotePass();
    void notePass(const Ref<Note>& daNote);
    // Gives a leaving note's clip rectangle back to its pool.
    static void releaseClipRect(Note& note);
    std::vector<Ref<Note>> passScratch; // the live notes of one pass
    // The notes the passes have taken, all play screens together: what a walk costs, counted.
    static inline std::uint64_t notesPassed = 0;
    // The clock the notes-per-second list is aged against (the engine's tick count, ms).
    static Float nowForNps();
    // The game-over sequence of the frame update.
    void gameOver();
    // The countdown from a later start time: earlier notes dropped, the next 3.5 s placed.
    void placeNotesFromStartTime();
    // The countdown's tick, counter value 0 to 4.
    void countdownTick(Int swagCounter);
    // Plays the music file a step chart names, kept to its own folder; false when refused.
    Bool playStepChartMusic();
    Int countdownCounter = 0;
    // ---- passages of create, not reachable by name ----
    // The stage of the chart (curStage, defaultCamZoom, the background layers added at once,
    // the expo effect sprites built but not added); nothing with Optimize. songKey is the
    // song's folder name (Paths::songFolder).
    void buildStage(const std::string& songKey);
    // After the characters: the expo stages' effect sprites added above them (with
    // "distractions" on) and hidden again 0.1 s later, all but the crowd (and the hell overlay
    // on "Voca"). Nothing with Optimize or on other stages.
    void addStageEffects();

    // ---- helpers of input, judgement and the song end, not reachable by name ----
    // The lane of a key event (-1 for none) and the key's name, binds read afresh.
    Int laneOfKey(const display::KeyboardEvent& evt, std::string& name);
    // Hittable notes in time order; notes under 1 ms apart keep their order.
    static void sortCandidates(std::vector<Ref<Note>>& candidates);
    // Kills a note and destroys it; it leaves the live notes at the end of the pass
    // (sweepLeftNotes), all that left in one walk over the group rather than a search each.
    void dropNote(const Ref<Note>& note);
    void sweepLeftNotes();
    std::unordered_set<const Note*> leftNotes;
    // Whether the player character may go back to idle, and doing so.
    Bool idleRuleHolds(Bool anyHold) const;
    void applyIdleRule(Bool anyHold);
    std::vector<Ref<Note>> inputScratch; // the live notes of one input pass
    // The player's held lanes (none in bot play), their sustain pieces hit, the bot's hits.
    std::array<bool, 4> heldLanes() const;
    void hitHeldPieces(const std::array<bool, 4>& hold);
    // The player's live notes judged at the song position now, which a press is rated on.
    void judgeNotesAtPress();
    void botHits();
    // Whether the hits are the bot's: bot play, or the playback of a replay it recorded. The
    // bot takes every note whose time has come and never loses: its hits are rated by their
    // offsets, but none takes health away.
    Bool botRun() const;
    std::vector<Ref<Note>> hitHeads; // hit hold heads, for their pieces' broken-hold rule
    // The two endings of endSong.
    void endStoryMode(Bool validScore);
    void endFreePlay();

    // ---- hostile songs, not reachable by name (PlayStateGuards.cpp) ----
    // A chart that cannot be played (PlayableChart) is told in the alert box and the screen
    // goes back to the menu the song came from; the screen stays empty until the switch.
    Bool refuseUnplayableChart();
    Bool chartRefused = false;
    // A song whose instrumental does not play has no completion to end it: it ends once the
    // clock is past its last note and that note's hold.
    void endWithoutTrackAfterLastNote();
    Bool endsAfterLastNote = false;
    Float lastNoteEnd = 0; // ms, the latest note time and hold end of the chart
    // Replay playback finds the recorded entry of a note time by an index of the replay's
    // entries, built once per replay (see ReplayIndex).
    std::shared_ptr<ReplayIndex> replayIndex;
    // The chart's scroll speed changes by position, built once per event list.
    std::shared_ptr<ScrollSpeedTrack> speedTrack;
};
