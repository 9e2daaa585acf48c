// The scene and the stage, built when the play state is entered.
//
// Sections: helpers, create (options, presence and cameras; chart and tempo map; dialogue;
// characters; follow and HUD; intro and listeners).

#include "source/PlayState.h"

#include <cmath>
#include <filesystem>
#include <limits>

#include "nexus/NxG.h"
#include "nexus/addons/effects/NxTrail.h"
#include "nexus/input/mouse/NxMouse.h"
#include "nexus/math/NxPoint.h"
#include "nexus/math/NxRect.h"
#include "nexus/system/frontEnds/CameraFrontEnd.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/tweens/NxEase.h"
#include "nexus/tweens/NxTween.h"
#include "platform/display/Assets.h"
#include "platform/display/Stage.h"
#include "runtime/Error.h"
#include "runtime/Numbers.h"
#include "runtime/Text.h"
#include "source/Boyfriend.h"
#include "source/Character.h"
#include "source/Conductor.h"
#include "source/CoolUtil.h"
#include "source/DialogueBox.h"
#include "source/DiscordClient.h"
#include "source/Event.h"
#include "source/HealthIcon.h"
#include "source/HelperFunctions.h"
#include "source/Main.h"
#include "source/Paths.h"
#include "source/PauseSubState.h"
#include "source/PlayStateChangeables.h"
#include "source/Ratings.h"
#include "source/Replay.h"
#include "source/ReplayIndex.h"
#include "source/Song.h"
#include "source/TempoMap.h"
#include "source/TimingStruct.h"
#include "source/VeskEngineData.h"

// ---- helpers ----

namespace {

ArrayRef<Ref<NxCamera>> createCameraList(const Ref<NxCamera>& camera) {
    return rt::newArray<Ref<NxCamera>>({camera});
}

// The HUD texts: the font "vcr.ttf", white with a black outline.
void createHudFormat(NxText& text, Int size, const char* alignment) {
    // The outline colour is opaque black, so white text stays readable over bright stages.
    text.setFormat(Paths::fontPath("vcr.ttf"), size, NxColor(0xFFFFFFFFu), std::string(alignment),
                   NxTextBorderStyle::OUTLINE, NxColor(0xFF000000u));
}

// The stage sends its events from wherever they live; one not held by a Ref is lent for the
// listener's call only.
Ref<display::KeyboardEvent> createEventRef(display::KeyboardEvent* event) {
    // lock() gives null when no shared pointer owns the event, and the code then falls through to
    // the lent Ref.
    if (auto owned = std::static_pointer_cast<display::KeyboardEvent>(event->weak_from_this().lock()))
        return owned;
    // The aliasing constructor with an empty owner makes a Ref that counts nothing and deletes
    // nothing. It is valid only while the dispatched event lives, so a handler must not store it.
    return Ref<display::KeyboardEvent>(Ref<display::KeyboardEvent>(), event);
}

bool scriptExists(const std::string& path) {
    // A script counts whether it is a registered asset or a plain file on disk. The error_code
    // overload makes a failed disk query come back as false instead of throwing.
    std::error_code ec;
    return display::Assets::exists(path) || std::filesystem::is_regular_file(path, ec);
}

// The script is looked up by the chart's title; a chart read from another song's folder (a
// title that does not match its folder) starts without the script beside it, which says so.
void traceScriptOfAnotherFolder(const rt::Dynamic& chart, const std::string& songKey) {
    const std::string folder = Song::folderOf(chart);
    // Nothing is reported when the chart names no folder or when folder and title agree.
    if (folder.empty() || folder == songKey) return;
    const std::string script = Paths::luaPath(folder + "/modchart");
    // Traced only if the other folder really holds a script: a chart in "fresh" whose title leads
    // to "roses" is mentioned only when fresh has a modchart.
    if (scriptExists(script))
        TRACE("Song script not run: ", script, " (the chart's title \"",
              rt::cutAtCharacter(chart.get("song").toString(), 64), "\" names the folder \"", songKey, "\")");
}

} // namespace

// A camera placed so that the target is at its centre at once (the follow would ease there).
void PlayState::focusCamera(const Ref<NxCamera>& camera, const Ref<NxObject>& target) {
    if (!camera || !target) return;
    // Uses the target's x and y, not its middle, which is close enough for the 1 by 1 follow
    // point. With a 1280 by 720 camera, a target at (700, 400) gives a scroll of (60, 40).
    camera->scroll->set(target->x - camera->width * 0.5, target->y - camera->height * 0.5);
}

// The world camera's lerp for the frame rate now shown. The counter shows 0 for its first
// second, so the cap stands in for it then.
Float PlayState::followLerpForFps() {
    Main* main = Main::find();
    Float fps = main ? main->getFPS() : 0;
    // The test is written as !(fps > 0) so that NaN is replaced too. The order is measured rate,
    // cap, draw rate, then 60, so the division below never sees zero.
    if (!(fps > 0)) fps = main ? main->getFPSCap() : 0;
    if (!(fps > 0)) fps = NxG::drawFramerate > 0 ? NxG::drawFramerate : 60;
    // The lerp is applied per frame, so it shrinks as frames get more frequent: 0.04 at 30 fps,
    // 0.02 at 60, 0.01 at 120. The camera then catches up at about the same speed per second.
    return 0.04 * 30 / fps;
}

// ---- create ----

void PlayState::create() {
    // Options, presence and cameras.
    if (NxG::mouse) NxG::mouse->set_visible(false);
    // shared_from_this needs the state to be owned by a shared pointer already, so this cannot
    // move into the constructor.
    instance = std::static_pointer_cast<PlayState>(shared_from_this());
    // A setting above 290 is turned into a cap of 800; 290 itself and anything lower leaves the
    // cap as it is.
    if (VeskEngineData::setting("fpsCap").toFloat() > 290) {
        if (Main* main = Main::find()) main->setFPSCap(800);
    }
    if (NxG::sound && NxG::sound->music) NxG::sound->music->stop();
    PauseSubState::preloadMusic();

    // In story mode these four counts keep the values they had on entry; the counters on the next
    // line restart in both modes.
    if (!isStoryMode) sicks = bads = shits = goods = 0;
    misses = highestCombo = repPresses = repReleases = 0;
    inResults = false;

    // The settings are copied before the rest of create reads the options. A song script later
    // clears Optimize, and a replay replaces the scroll direction, the hit window and botPlay, so
    // code that depends on those values has to stay below the overrides.
    PlayStateChangeables::useDownscroll = VeskEngineData::setting("downscroll").toBool();
    PlayStateChangeables::safeFrames = VeskEngineData::setting("frames").toInt();
    PlayStateChangeables::scrollSpeed = VeskEngineData::setting("scrollSpeed").toFloat();
    PlayStateChangeables::botPlay = VeskEngineData::setting("botplay").toBool();
    PlayStateChangeables::Optimize = VeskEngineData::setting("optimize").toBool();

    // A null chart is replaced before anything reads it.
    if (SONG.isNull()) SONG = Song::loadFromJson("tutorial", "tutorial");
    // On refusal create ends here: the cameras, characters, notes and key listeners below are not
    // made, and MusicBeatState::create is not called.
    if (refuseUnplayableChart()) return;
    const std::string songKey = Paths::songFolder(SONG.get("song").toString());

    removedVideo = false;
    const std::string scriptPath = Paths::luaPath(songKey + "/modchart");
    // A title that yields an empty key never counts as having a script, since the path would then
    // be just "/modchart" with no song folder.
    executeModchart = !songKey.empty() && scriptExists(scriptPath);
    // A song with a script is given its characters and effects whatever the setting says. This has
    // to happen before the stage, the characters and generateSong read Optimize.
    if (executeModchart) PlayStateChangeables::Optimize = false;
    TRACE("Mod chart: " + rt::str(executeModchart) + " - " + scriptPath);
    if (!executeModchart) traceScriptOfAnotherFolder(SONG, songKey);

    // A difficulty number without a name gives an empty text rather than an error.
    storyDifficultyText = CoolUtil::difficultyFromInt(storyDifficulty).value_or("");
    iconRPC = SONG.get("player2").toString();
    // Variants of a character share one presence icon: "rival-angry" is shown as "rival". The
    // chart's player2 itself is untouched, so the character and the health icon still get the full
    // name.
    if (iconRPC == "rival-angry")
        iconRPC = "rival";
    else if (iconRPC == "monster-christmas")
        iconRPC = "monster";
    else if (iconRPC == "mom-car")
        iconRPC = "mom";
    detailsText = isStoryMode ? "Story Mode: Week " + std::to_string(storyWeek) : "Freeplay";
    detailsPausedText = "Paused - " + detailsText;
    DiscordClient::changePresence(presenceDetails(), presenceScoreBelow(), iconRPC);

    camGame = make<NxCamera>();
    camHUD = make<NxCamera>();
    // The mask clears the alpha byte and keeps the colour: 0xFF000000 becomes 0x00000000. With an
    // opaque background the HUD camera would cover the game camera beneath it.
    camHUD->bgColor = NxColor(Int(camHUD->bgColor) & 0x00FFFFFF);
    NxG::cameras->reset(camGame);
    NxG::cameras->add(camHUD, false);
    // Only the world camera stays a default, so an object lands in the world unless it is given
    // camHUD through set_cameras, as the HUD block further down does.
    NxG::cameras->defaults->clear();
    NxG::cameras->defaults->push_back(camGame);
    persistentUpdate = true;
    persistentDraw = true;

    // Chart and tempo map.
    Conductor::mapBPMChanges(SONG);
    Conductor::changeBPM(SONG.get("bpm").toFloat());
    // A chart without events gets one BPM change at position 0 with the chart's own tempo, so the
    // tempo map built below has a starting point.
    if (SONG.get("eventObjects").isNull()) {
        rt::Dynamic init = rt::Dynamic::array();
        init.push(rt::Dynamic(make<Event>("Init BPM", 0, SONG.get("bpm"), "BPM Change")));
        SONG.set("eventObjects", init);
    }
    {
        // Entries are read by property name, which works for an Event like the one made above as
        // well as for a plain record from the chart. Each is rebuilt as an Event in the same
        // order, and the chart's list is replaced only when the new one is complete.
        rt::Dynamic events = SONG.get("eventObjects");
        rt::Dynamic converted = rt::Dynamic::array();
        const Int count = Int(events.size());
        for (Int i = 0; i < count; ++i) {
            rt::Dynamic entry = events.at(size_t(i));
            const std::string name = rt::Reflect::getProperty(entry, "name").toString();
            const std::string type = rt::Reflect::getProperty(entry, "type").toString();
            const Float pos = rt::Reflect::getProperty(entry, "position").toFloat();
            const rt::Dynamic value = rt::Reflect::getProperty(entry, "value");
            converted.push(rt::Dynamic(make<Event>(name, pos, value, type)));
        }
        SONG.set("eventObjects", converted);
    }
    // Has to follow the conversion, because the segments are taken from the chart as it now
    // stands.
    tempoMap = TempoMap::segments(SONG);
    TimingStruct::setTimings(tempoMap);
    TRACE("INFORMATION ABOUT WHAT U PLAYIN WIT:\nFRAMES: " +
          std::to_string(PlayStateChangeables::safeFrames) + "\nZONE: " + rt::str(Conductor::safeZoneOffset) +
          "\nTS: " + rt::str(Conductor::timeScale) + "\nBotPlay : " + rt::str(PlayStateChangeables::botPlay));

    // Dialogue.
    if (songKey == "bobbin") {
        dialogue = {"HEY!", "So you want to sing\nagainst me, kid?", "Think you can keep up...",
                    "then show me \nwhat you have got!"};
    } else if (songKey == "dadduel") {
        dialogue = {"back again, are you?", "Beat me this time...",
                    "and I might even CONSIDER\ncalling it a draw!"};
    } else if (songKey == "endless") {
        // lyrics must exist by now: create formats it here but does not make it, and adds it to
        // the scene only after the HUD.
        lyrics->scrollFactor->set(0, 0);
        lyrics->set_cameras(createCameraList(camHUD));
        lyricsArray = CoolUtil::coolTextFile(Paths::textPath("data/endless/endlessLyrics"));
        lyrics->set_alignment(std::string("center"));
        lyrics->set_borderStyle(NxTextBorderStyle::OUTLINE_FAST);
        lyrics->set_borderSize(1);
        lyrics->set_font(std::string("Tuvolo"));
        lyrics->x += 35;
        lyrics->y += PlayStateChangeables::useDownscroll ? 65 : 450;
    } else if (songKey == "fresh") {
        dialogue = {"Not bad at all, kid.", ""};
    } else if (songKey == "roses" || songKey == "rival" || songKey == "thorns") {
        // The key serves as both folder and file prefix: "roses" reads data/roses/rosesDialogue.
        dialogue = CoolUtil::coolTextFile(Paths::textPath("data/" + songKey + "/" + songKey + "Dialogue"));
    } else if (songKey == "tutorial") {
        dialogue = {"Hi there, ready to sing?", "Press the arrow keys in time \nwith the notes."};
    }

    // Stage.
    buildStage(songKey);

    // Characters.
    std::string gfVersion = SONG.get("gfVersion").isNull()
                                ? (storyWeek == 1 || storyWeek == 2 ? "gf-expo" : "gf")
                                : SONG.get("gfVersion").toString();
    // An unknown name falls back to "gf". A chart that names none gets "gf-expo" when storyWeek is
    // 1 or 2, and "gf" otherwise.
    if (gfVersion != "carol" && gfVersion != "gf-expo" && gfVersion != "gf-voca") gfVersion = "gf";
    gf = make<Character>(400, 130, gfVersion);
    // A factor just under 1 makes her drift slightly less than the camera moves, so she appears to
    // stand a little behind the others.
    gf->scrollFactor->set(0.95, 0.95);

    const std::string player2 = SONG.get("player2").toString();
    dad = make<Character>(100, 100, player2);
    // Taken from the point pool and held until camFollow has copied it; the put() there gives it
    // back, so a return added in between would have to do the same.
    NxPoint* camPos = NxPoint::get();
    dad->getGraphicMidpoint(camPos);
    const bool optimize = PlayStateChangeables::Optimize;
    // Measures the midpoint again after the opponent has been moved, then aims 300 to its right.
    // The call without an argument hands out a second pooled point, which is returned at once.
    auto toMidpoint = [&] {
        NxPoint* mid = dad->getGraphicMidpoint();
        camPos->set(mid->x + 300, mid->y);
        mid->put();
    };
    if (player2 == "dad") {
        camPos->x += 400;
    } else if (player2 == "gf") {
        // The opponent takes gf's place and gf is hidden, so the same figure is not seen twice.
        dad->setPosition(gf->x, gf->y);
        gf->set_visible(false);
        if (isStoryMode) {
            camPos->x += 600;
            tweenCamIn();
        }
    } else if (player2 == "monster") {
        // Shifts like this one move the character only. camPos keeps the midpoint measured before
        // them, except in the branches that call toMidpoint.
        dad->y += 100;
    } else if (player2 == "monster-christmas") {
        dad->y += 130;
    } else if (player2 == "parents-christmas") {
        dad->x -= 500;
    } else if (player2 == "zeno") {
        camPos->x += 600;
        dad->y += 300;
    } else if (player2 == "rival" || player2 == "rival-angry") {
        dad->x += 150;
        dad->y += 360;
        toMidpoint();
    } else if (player2 == "spirit") {
        // The trail is added before the opponent itself and so is drawn behind it. With Optimize
        // on the opponent is not drawn, and a trail would have nothing to follow on screen.
        if (VeskEngineData::setting("distractions").toBool() && !optimize)
            add(make<NxTrail>(dad, rt::Dynamic(), 4, 24, 0.3, 0.069));
        dad->x -= 150;
        dad->y += 100;
        toMidpoint();
    } else if (player2 == "spooky") {
        dad->y += 200;
    }

    boyfriend = make<Boyfriend>(770, 450, SONG.get("player1").toString());
    // The stage offsets come on top of the character offsets above: "spooky" on "stage" is lowered
    // by 200 + 92 = 292. They do not change camPos.
    if (curStage == "endless") {
        boyfriend->x += 100;
        boyfriend->y -= 340;
    } else if (curStage == "expo") {
        boyfriend->x += 100;
        gf->y -= 30;
    } else if (curStage == "expo-two") {
        boyfriend->x += 100;
        boyfriend->y -= 150;
        gf->y -= 30;
    } else if (curStage == "stage") {
        boyfriend->x += 100;
        boyfriend->y -= 340;
        dad->y += 92;
        gf->y -= 30;
    }

    // The characters are built even with Optimize on and merely left out of the scene, so code
    // that reads their positions still works. The order of the add calls is the drawing order: gf
    // at the back, then dad, then boyfriend.
    if (!optimize) {
        add(gf);
        // On "endless" the opponent exists but is not drawn; its arrows are skipped further down
        // as well.
        if (curStage != "endless") add(dad);
        add(boyfriend);
        addStageEffects();

        perfect = make<NxSprite>(0, 0);
        perfect->set_frames(Paths::sparrowFrames("expo/chance/Perfect"));
        perfect->animation->addByPrefix("perfect", "Perfect", 24, false);
        perfect->set_antialiasing(true);
        perfect->screenCenter();
        perfect->updateHitbox();
        add(perfect);
        perfect->set_visible(true);
        // Hides the sprite a tenth of a second after it is added. The weak pointer keeps the timer
        // from holding the sprite if the state is gone by then.
        make<NxTimer>()->start(0.1, [weak = std::weak_ptr<NxSprite>(perfect)](NxTimer*) {
            if (auto sprite = weak.lock()) sprite->set_visible(false);
        });

        // Each listed title is both the frame prefix and the animation's name, so a title has to
        // be spelled exactly like this to be found. The sprite waits hidden, and with Optimize on
        // neither it nor perfect is made, hence the null tests in the HUD block.
        start = make<NxSprite>(500, 0);
        start->set_frames(Paths::sparrowFrames("expo/Songs/songstart"));
        for (const char* title : {"Tutorial", "Vude", "Zuvovidur", "Voca", "Endless", "Veggie", "Adore",
                                  "SIU", "Vanish", "Secret"})
            start->animation->addByPrefix(title, title, 1, true);
        start->set_antialiasing(true);
        start->screenCenter(NxAxes::Y);
        start->updateHitbox();
        add(start);
        start->set_visible(false);
    }

    if (loadRep && rep) {
        // The recorded direction has to be in force before the strum line, the arrows, the notes
        // and the HUD are laid out.
        PlayStateChangeables::useDownscroll = rep->replay.get("isDownscroll").toBool();
        // Held to the live setting's range: a file's window of hours would rate a hit seconds
        // off as sick. A file without one, or with one out of range, plays in the window in use.
        const rt::Dynamic recordedFrames = rep->replay.get("sf");
        const std::optional<Int> frames = Conductor::checkedSafeFrames(recordedFrames);
        if (!frames && !recordedFrames.isNull())
            TRACE("Bad safe frames in the replay: ", rt::traceText(recordedFrames), "; ",
                  Conductor::safeFrames, " instead");
        PlayStateChangeables::safeFrames = frames.value_or(Conductor::safeFrames);
        // Set for every replay; the BOTPLAY label below therefore also tests loadRep, so that only
        // REPLAY is shown.
        PlayStateChangeables::botPlay = true;
        // The look-ups of playback read the replay through its index: built here, before the
        // countdown, not in the frame the first note reaches the receptors.
        const rt::Dynamic songNotes = rep->replay.get("songNotes");
        if (songNotes.isArray()) replayIndex = std::make_shared<ReplayIndex>(songNotes);
    }
    TRACE("uh " + std::to_string(PlayStateChangeables::safeFrames));
    // Frames at 60 Hz turned into whole milliseconds: 10 frames give floor(166.67) = 166. The
    // divisor is 60.0 because an integer division would give 0 for any window under 60 frames.
    TRACE("SF CALC: " + rt::str(std::floor(PlayStateChangeables::safeFrames / 60.0 * 1000)));

    // The box is built for every song, even with no dialogue lines; only a story intro keeps it,
    // otherwise it is destroyed near the end of create.
    auto doof = make<DialogueBox>(false, rt::newArray<std::string>(dialogue));
    doof->scrollFactor->set(0, 0);
    // Closing the dialogue is what starts the countdown. The callback holds the state weakly, so a
    // box that outlives the state neither keeps it alive nor starts anything.
    doof->finishThing = [weak = weak_from_this()] {
        if (auto self = std::static_pointer_cast<PlayState>(weak.lock())) self->startCountdown();
    };

    // Puts the song clock well before the chart: a note at time 0 still lies 5000 ahead while the
    // notes are being built.
    Conductor::songPosition = -5000;

    strumLine = make<NxSprite>(0, 50);
    strumLine->makeGraphic(NxG::width, 10);
    strumLine->scrollFactor->set(0, 0);
    // In downscroll the line sits 165 above the bottom edge, at 555 on a screen 720 high, instead
    // of 50 from the top.
    if (PlayStateChangeables::useDownscroll) strumLine->y = NxG::height - 165;

    // Added before generateSong adds the notes, so the notes are drawn over the arrows. The player
    // and opponent groups are not added to the scene here.
    strumLineNotes = make<NxTypedGroup<NxSprite>>();
    add(strumLineNotes);
    playerStrums = make<NxTypedGroup<NxSprite>>();
    cpuStrums = make<NxTypedGroup<NxSprite>>();
    if (curStage != "endless") generateStaticArrows(0);
    generateStaticArrows(1);

    if (SONG.get("song").isNull())
        TRACE("song is null???");
    else
        TRACE("song looks gucci");
    // The argument is not used: generateSong reads the chart itself. It sets curSong and creates
    // the notes group, so it has to run before the HUD block tests curSong and calls
    // setNotesCameras.
    generateSong(SONG.get("song").toString());
    TRACE("generated");

    // Follow and HUD.
    camFollow = make<NxObject>(0, 0, 1, 1);
    camFollow->setPosition(camPos->x, camPos->y);
    camPos->put();
    // A follow point handed over from before replaces the new one, so the camera starts from that
    // point and camPos has no effect. The handover is cleared so that it serves only once.
    if (prevCamFollow) {
        camFollow = prevCamFollow;
        prevCamFollow = nullptr;
    }
    add(camFollow);
    camGame->follow(camFollow, NxCameraFollowStyle::LOCKON, followLerpForFps());
    camGame->set_zoom(defaultCamZoom);
    // Without this jump the view would start elsewhere and glide to the follow point at the small
    // lerp set above.
    focusCamera(camGame, camFollow);
    NxG::worldBounds->x = NxG::worldBounds->y = 0;
    NxG::worldBounds->width = NxG::width;
    NxG::worldBounds->height = NxG::height;
    NxG::fixedTimestep = false;

    const bool downscroll = PlayStateChangeables::useDownscroll;
    const bool songPosition = VeskEngineData::setting("songPosition").toBool();
    Ref<NxText> songNameText;
    if (songPosition) {
        songPosBG = make<NxSprite>(0, 10, rt::Dynamic(Paths::imagePath("healthBar")));
        if (downscroll) songPosBG->y = NxG::height * 0.9 + 45;
        songPosBG->screenCenter(NxAxes::X);
        songPosBG->scrollFactor->set(0, 0);
        add(songPosBG);

        // The bar is inset by 4 on each side, which is why 8 comes off both dimensions. It reads
        // its value from this state by the name "songPositionBar", so renaming that property means
        // changing the string too.
        songPosBar = make<NxBar>(songPosBG->x + 4, songPosBG->y + 4, NxBarFillDirection::LEFT_TO_RIGHT,
                                 rt::floatToInt(songPosBG->width - 8), rt::floatToInt(songPosBG->height - 8),
                                 shared_from_this(), "songPositionBar", 0, 90000);
        songPosBar->scrollFactor->set(0, 0);
        songPosBar->createFilledBar(NxColor(0xFF808080u), NxColor(0xFF00FF00u));
        add(songPosBar);

        const std::string title = SONG.get("song").toString();
        // Centres the title by estimate, 5 units to the left per character: a title of 5 letters
        // starts 25 left of the bar's middle.
        songNameText = make<NxText>(songPosBG->x + songPosBG->width / 2 - 5 * Float(title.size()),
                                    songPosBG->y, 0, title, 16);
        if (downscroll) songNameText->y -= 3;
        createHudFormat(*songNameText, 16, "right");
        songNameText->scrollFactor->set(0, 0);
        add(songNameText);
        songNameText->set_cameras(createCameraList(camHUD));
    }

    healthBarBG = make<NxSprite>(0, NxG::height * 0.9, rt::Dynamic(Paths::imagePath("healthBar")));
    // The health bar takes the edge opposite the strum line: y 50 in downscroll, otherwise nine
    // tenths down, which is 648 on a screen 720 high.
    if (downscroll) healthBarBG->y = 50;
    healthBarBG->screenCenter(NxAxes::X);
    healthBarBG->scrollFactor->set(0, 0);
    add(healthBarBG);

    // Fills from the right with the value of the property named "health" over the range 0 to 2, so
    // 1 is half full and 0.5 a quarter. Green is the filled part, red the rest.
    healthBar = make<NxBar>(healthBarBG->x + 4, healthBarBG->y + 4, NxBarFillDirection::RIGHT_TO_LEFT,
                            rt::floatToInt(healthBarBG->width - 8), rt::floatToInt(healthBarBG->height - 8),
                            shared_from_this(), "health", 0, 2);
    healthBar->scrollFactor->set(0, 0);
    healthBar->createFilledBar(NxColor(0xFFFF0000u), NxColor(0xFF66FF33u));
    add(healthBar);

    scoreTxt = make<NxText>(NxG::width / 2.0 - 235, healthBarBG->y + 50, 0, std::string(), 20);
    // Replaces the x passed to the constructor. originalX then records the centred place while the
    // text is still empty.
    scoreTxt->screenCenter(NxAxes::X);
    originalX = scoreTxt->x;
    scoreTxt->scrollFactor->set(0, 0);
    createHudFormat(*scoreTxt, 16, "center");
    add(scoreTxt);

    // Makes a large label 100 from the health bar, on the side towards the middle of the screen:
    // below the bar in downscroll, above it otherwise. The caller decides whether it is added.
    auto notice = [&](const char* text) {
        auto label = make<NxText>(healthBarBG->x + healthBarBG->width / 2 - 75,
                                  healthBarBG->y + (downscroll ? 100 : -100), 0, std::string(text), 20);
        createHudFormat(*label, 42, "right");
        label->set_borderSize(4);
        label->set_borderQuality(2);
        label->scrollFactor->set(0, 0);
        return label;
    };
    replayTxt = notice("REPLAY");
    if (loadRep) add(replayTxt);
    botPlayState = notice("BOTPLAY");
    if (PlayStateChangeables::botPlay && !loadRep) add(botPlayState);

    iconP1 = make<HealthIcon>(SONG.get("player1").toString(), true);
    // Centres the icon on the bar's top edge: an icon 150 high on a bar at y 652 is placed at 577.
    iconP1->y = healthBar->y - iconP1->height / 2;
    add(iconP1);
    iconP2 = make<HealthIcon>(SONG.get("player2").toString(), false);
    iconP2->y = healthBar->y - iconP2->height / 2;
    add(iconP2);

    // These objects were made for the default world camera; on camHUD they no longer move or zoom
    // with the stage.
    const auto hud = createCameraList(camHUD);
    strumLineNotes->set_cameras(hud);
    setNotesCameras(hud);
    healthBar->set_cameras(hud);
    healthBarBG->set_cameras(hud);
    iconP1->set_cameras(hud);
    iconP2->set_cameras(hud);
    scoreTxt->set_cameras(hud);
    doof->set_cameras(hud);
    // light1 is tested because it may not have been made, for instance on another stage.
    if (curSong == "Voca" && light1) light1->set_cameras(hud);
    if (perfect) perfect->set_cameras(hud);
    if (start) start->set_cameras(hud);
    if (songPosition) {
        songPosBG->set_cameras(hud);
        songPosBar->set_cameras(hud);
    }
    if (loadRep) replayTxt->set_cameras(hud);
    // Added for every song, though only "endless" styles it; coming this late, it is drawn over
    // what was added before it on the same camera.
    add(lyrics);
    // Set before any of the intro branches below can start the countdown.
    startingSong = true;
    TRACE("starting");

    // Intro and listeners.
    bool dialogueIntro = false;
    // Each path leads to the countdown in its own way: the school songs hand the box to
    // schoolIntro and rely on its finishThing, the winter song waits for blackoutIntro's zoom, and
    // the others start at once.
    if (isStoryMode) {
        if (songKey == "roses") {
            if (NxG::sound) NxG::sound->play(Paths::sound("ANGRY"));
            schoolIntro(doof);
            dialogueIntro = true;
        } else if (songKey == "rival" || songKey == "thorns") {
            schoolIntro(doof);
            dialogueIntro = true;
        } else if (songKey == "winter-frightland") {
            blackoutIntro();
        } else {
            startCountdown();
        }
    } else {
        startCountdown();
    }
    // Without the dialogue intro the box is never shown: its pooled points go back now.
    if (!dialogueIntro) doof->destroy();

    // Outside playback a fresh replay takes the place of any earlier one; during playback the
    // loaded one has to stay.
    if (!loadRep) rep = make<Replay>("na");

    if (display::Stage* stage = NxG::get_stage()) {
        // The stage outlives this state, so the listeners hold it weakly and ignore keys once it
        // is gone.
        std::weak_ptr<rt::Object> weak = weak_from_this();
        // The key identifies the listener by object and method, because two lambdas cannot be
        // compared with each other. Registering this late means that no key reaches handleInput
        // before the scene is complete.
        stage->addEventListener(display::KeyboardEvent::KEY_DOWN,
                                display::ListenerKey::of(this, &PlayState::handleInput),
                                [weak](display::Event& event) {
                                    auto self = std::static_pointer_cast<PlayState>(weak.lock());
                                    auto* key = dynamic_cast<display::KeyboardEvent*>(&event);
                                    if (self && key) self->handleInput(createEventRef(key));
                                });
        stage->addEventListener(display::KeyboardEvent::KEY_UP,
                                display::ListenerKey::of(this, &PlayState::releaseInput),
                                [weak](display::Event& event) {
                                    auto self = std::static_pointer_cast<PlayState>(weak.lock());
                                    auto* key = dynamic_cast<display::KeyboardEvent*>(&event);
                                    if (self && key) self->releaseInput(createEventRef(key));
                                });
    }

    // The base class runs last, so whatever it does finds the chart, the tempo map and the scene
    // in place.
    MusicBeatState::create();
}

// The winter intro: a black screen, the lights come on over the far end of the stage, then
// the camera zooms back to rest and the countdown starts.
void PlayState::blackoutIntro() {
    auto blackScreen = make<NxSprite>(0, 0);
    blackScreen->makeGraphic(NxG::width * 2, NxG::height * 2, NxColor(0xFF000000u));
    add(blackScreen);
    // With a scroll factor of 0 the black stays over the view wherever the camera goes. The HUD
    // has its own camera above this one and would show over the black, so it is hidden as well.
    blackScreen->scrollFactor->set(0, 0);
    camHUD->set_visible(false);

    // The timers and the tween can outlast the state. Each callback locks a weak pointer first and
    // does nothing if the state has been left.
    std::weak_ptr<rt::Object> weakSelf = weak_from_this();
    std::weak_ptr<NxSprite> weakBlack = blackScreen;
    make<NxTimer>()->start(0.1, [weakSelf, weakBlack](NxTimer*) {
        auto self = std::static_pointer_cast<PlayState>(weakSelf.lock());
        if (!self) return;
        if (auto black = weakBlack.lock()) self->remove(black);
        if (NxG::sound) NxG::sound->play(Paths::sound("Lights_Turn_On"));
        // The height is set outright while x is moved relative to its place. focusCamera is needed
        // for the cut, since the follow alone would pan there slowly.
        self->camFollow->y = -2050;
        self->camFollow->x += 200;
        focusCamera(self->camGame, self->camFollow);
        self->camGame->set_zoom(1.5);
        make<NxTimer>()->start(0.8, [weakSelf, weakBlack](NxTimer*) {
            auto self = std::static_pointer_cast<PlayState>(weakSelf.lock());
            if (!self) return;
            self->camHUD->set_visible(true);
            if (auto black = weakBlack.lock()) self->remove(black);
            // The tween takes its targets by property name, so "zoom" has to match the camera's
            // property.
            rt::Dynamic values = rt::Dynamic::record();
            values.set("zoom", self->defaultCamZoom);
            rt::Dynamic options = rt::Dynamic::record();
            options.set("ease", NxEase::value(&NxEase::quadInOut));
            // The countdown waits for the zoom to finish: 0.1 + 0.8 + 2.5 = 3.4 seconds after the
            // intro began.
            options.set("onComplete", rt::Dynamic::function([weakSelf](const rt::Args&) {
                            if (auto self = std::static_pointer_cast<PlayState>(weakSelf.lock()))
                                self->startCountdown();
                            return rt::Dynamic();
                        }));
            NxTween::tween(rt::Dynamic(Ref<rt::Object>(self->camGame)), values, 2.5, options);
        });
    });
}
