// Sections: statics and constants, start-up (create), the scene (startIntro), intro text,
// beats, each frame (update, hidden sequences), the accept action and the version check.

#include "source/TitleState.h"

#include <filesystem>
#include <memory>
#include <utility>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/graphics/NxBitmapClass.h"
#include "nexus/input/keyboard/NxKey.h"
#include "nexus/input/keyboard/NxKeyboard.h"
#include "nexus/input/mouse/NxMouse.h"
#include "nexus/math/NxPoint.h"
#include "nexus/math/NxRandom.h"
#include "nexus/math/NxRect.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/util/NxSave.h"
#include "nexus/util/NxTimer.h"
#include "platform/app/Application.h"
#include "platform/app/MessageBox.h"
#include "platform/display/SharedObject.h"
#include "runtime/Error.h"
#include "runtime/Numbers.h"
#include "source/Conductor.h"
#include "source/CrashState.h"
#include "source/DiscordClient.h"
#include "source/Highscore.h"
#include "source/LoadingState.h"
#include "source/MainMenuState.h"
#include "source/MainMenuStateAlt.h"
#include "source/Paths.h"
#include "source/PlayState.h"
#include "source/PlayerSettings.h"
#include "source/RiloBG.h"
#include "source/Song.h"
#include "source/StoryMenuState.h"
#include "source/VeskEngineData.h"

// ---- statics and constants

Bool TitleState::initialized = false;
Ref<NxGraphic> TitleState::diamond;
Bool TitleState::exitHandlerAdded = false;
std::string TitleState::versionUrl;
app::HttpGet::Options TitleState::versionOptions;

namespace {
// At 71 beats a minute a beat lasts about 0.845 s, so beat 17, which uncovers the title, falls
// some 14 s into the music.
constexpr Float menuBpm = 71;
constexpr Float musicFadeSeconds = 4;
constexpr Float musicVolume = 0.7;
constexpr const char* kVersionUrl = "https://tuvolo.dev/version.downloadMe";
constexpr Int kVersionCheckDelayMs = 2000; // after accept on the title
constexpr double kVersionDeadlineMs = 5000;
constexpr uint64_t kVersionBodyCap = 64 * 1024;

// The hidden sequences' keys, in the order they are typed. Keys the title uses otherwise
// (F, accept) are left out.
struct HiddenSequence {
    // A pointer to member, so one constant table serves whichever title screen is running. The
    // counter holds how many of the keys have been typed so far.
    Int TitleState::*counter;
    std::vector<Int> keys;
};
// The lengths of these lists are repeated as the numbers 4, 4 and 2 at the end of hiddenSequences.
// A list made longer here alone would act before its last key, and a shorter one would not act at
// all.
const HiddenSequence kSequences[] = {
    {&TitleState::rilu, {NxKey::R, NxKey::I, NxKey::L, NxKey::O}},
    {&TitleState::altMenuCount, {NxKey::M, NxKey::E, NxKey::N, NxKey::U}},
    {&TitleState::tenvar, {NxKey::T, NxKey::V}},
};

// Reads TitleState::diamond at the moment of the call, so the graphic has to be loaded first. The
// region starts at -200, -200 and measures 1.4 screens each way: a width of 1280 gives 1792.
Ref<TransitionData> defaultTransition(Float duration, Float directionY) {
    auto tiles = make<TransitionTileData>(TitleState::diamond, 32, 32);
    auto region = make<NxRect>(-200, -200, NxG::width * 1.4, NxG::height * 1.4);
    return make<TransitionData>(std::string("fade"), 0xFF000000u, duration, make<NxPoint>(0, directionY),
                                tiles, region);
}

// For callbacks that may outlive the screen. shared_from_this throws unless a shared pointer
// already owns the state, so this cannot be used from a constructor.
std::weak_ptr<TitleState> weakOf(TitleState* state) {
    return std::static_pointer_cast<TitleState>(state->shared_from_this());
}
} // namespace

// Starting from fresh Options also drops any field a test has changed that is not set again here.
// Connecting has the same 5 s limit as the whole request, so it may use up all of it.
void TitleState::resetVersionCheck() {
    versionUrl = kVersionUrl;
    versionOptions = app::HttpGet::Options();
    versionOptions.connectTimeoutMs = kVersionDeadlineMs;
    versionOptions.totalTimeoutMs = kVersionDeadlineMs;
    versionOptions.maxBodyBytes = kVersionBodyCap;
}

namespace {
// The comma expression runs the reset while the statics are initialized. It has to stay below the
// definitions of versionUrl and versionOptions: statics of one source file are initialized in
// order, and above them it would assign to objects not yet constructed.
const bool versionDefaults = (TitleState::resetVersionCheck(), true);
}

void TitleState::construct(Ref<TransitionData> transIn_, Ref<TransitionData> transOut_) {
    MusicBeatState::construct(std::move(transIn_), std::move(transOut_));
}

// ---- start-up

void TitleState::create() {
    // Replays are written here at every song end.
    std::error_code ec;
    const std::filesystem::path replays = std::filesystem::current_path(ec) / "assets" / "replays";
    // When current_path fails, ec is set and nothing is created. create_directories makes assets
    // too if it is missing and sets ec anew, so an error left by looking for an absent folder does
    // not reach the trace below.
    if (!ec && !std::filesystem::is_directory(replays, ec)) std::filesystem::create_directories(replays, ec);
    if (ec) TRACE("Cannot make the replays folder: ", ec.message());

    const Ref<display::AssetLibrary> defaults = display::Assets::getLibrary("default");
    TRACE("Loaded ", defaults ? defaults->list().size() : 0, " assets (DEFAULT)");

    // The game's store before the first bindings: read from the engine's own save they would
    // be rebuilt at once, and a first start would log every missing binding twice.
    NxG::save->bind("tuvolo", "corvane");
    // Has to come before VeskEngineData::initSave, which loads the key bindings into player one's
    // controls and passes over that step when there is no player1.
    PlayerSettings::init();
    DiscordClient::initialize();
    // Once per process: every title screen adding its own would shut the client down again
    // and again at exit.
    if (!exitHandlerAdded)
        if (app::Application* application = app::Application::current()) {
            application->addExitListener([](int) { DiscordClient::shutdown(); });
            // Set only once the listener is in place, so if there was no current application the
            // next title screen tries again.
            exitHandlerAdded = true;
        }

    const auto lines = getIntroTextShit();
    // introTextLines returns at least one line even for empty text, so the upper bound is never
    // below 0 and the index is valid.
    curWacky = lines[static_cast<size_t>(NxG::random->int_(0, static_cast<Int>(lines.size()) - 1))];
    TRACE("hello");

    MusicBeatState::create();
    VeskEngineData::initSave();
    tellOfUnreadableSaves();
    Highscore::load();
    // The sound tray writes volume and mute into this store, not the engine's.
    NxG::sound->loadSavedPrefs();

    // initSave has just given a missing weekUnlocked its default, so it is null here only when the
    // save has no record to fill.
    if (!NxG::save->data.get("weekUnlocked").isNull()) {
        auto& weeks = StoryMenuState::weekUnlocked;
        // A list of three such as false, true, true becomes true, false, true, true. With four or
        // more entries the length stays and only the first is forced open.
        if (weeks.size() < 4) weeks.insert(weeks.begin(), true);
        if (!weeks[0]) weeks[0] = true;
    }

    std::weak_ptr<TitleState> weak = weakOf(this);
    // The timer's callback holds the screen weakly, so a title released before the second is up
    // builds no scene.
    make<NxTimer>()->start(1, [weak](NxTimer*) {
        if (Ref<TitleState> self = weak.lock()) self->startIntro();
    });
}

// Gathers every affected file into one message box, a line for each. An empty keptAs marks a file
// that could not be moved, and its line gives both reasons, for the failed read and the failed
// move; otherwise the line names where the file is kept now.
void TitleState::tellOfUnreadableSaves() {
    const auto kept = display::SharedObject::takeKeptAside();
    if (kept.empty()) return;
    std::string text = "The save could not be read, so the game started with the default settings.";
    for (const auto& file : kept)
        text += file.keptAs.empty() ? "\n" + file.file.string() + " did not read (" + file.why +
                                          ") and could not be put aside (" + file.whyNotMoved +
                                          "): it is left as it is and nothing is saved over it in this run; "
                                          "move it away for the game to save again."
                                    : "\nThe save that did not read (" + file.why + ") is kept as " +
                                          file.keptAs.string() + ".";
    app::showMessageBox("Save not read", text);
}

// ---- the scene

void TitleState::startIntro() {
    // Later title screens skip this block, so coming back to the title neither reloads the tile
    // graphic nor restarts the music from here.
    if (!initialized) {
        diamond = NxGraphic::fromClass(NxBitmapClass::GraphicTransTileDiamond);
        if (diamond) {
            // The default transitions made below go on using this graphic on later screens, so it
            // must not be freed when a state is left or when no sprite uses it for a while.
            diamond->persist = true;
            diamond->set_destroyOnNoUse(false);
        }
        NxTransitionableState::defaultTransIn = defaultTransition(1.0, -1);
        NxTransitionableState::defaultTransOut = defaultTransition(0.7, 1);
        // This screen was constructed before the defaults above were set, so it is given them
        // explicitly.
        transIn = NxTransitionableState::defaultTransIn;
        transOut = NxTransitionableState::defaultTransOut;

        NxG::sound->playMusic(Paths::musicPath("freakyMenu"), 0);
        if (NxG::sound->music) NxG::sound->music->fadeIn(musicFadeSeconds, 0, musicVolume);
    }
    // Outside the first-run block because a song played since the last title may have left another
    // tempo behind.
    Conductor::changeBPM(menuBpm);
    persistentUpdate = true;

    add(make<RiloBG>(0, 0));

    auto bg = make<NxSprite>(-80, 0);
    bg->loadGraphic(rt::Dynamic(Paths::imagePath("title/transparency")));
    bg->setGraphicSize(rt::floatToInt(bg->get_width() * 1.4));
    // The hitbox is brought up to the new size before screenCenter, so that the centring works
    // with the scaled size and not the image's own.
    bg->updateHitbox();
    bg->screenCenter();
    bg->set_antialiasing(true);
    add(bg);

    gfDance = makeGfDance(true);
    add(gfDance);

    logoBl = make<NxSprite>(100, 0);
    logoBl->set_frames(Paths::sparrowFrames("logoBumpin"));
    logoBl->set_antialiasing(true);
    logoBl->animation->addByPrefix("bump", "logo bumpin", 24);
    logoBl->animation->play("bump");
    logoBl->updateHitbox();
    add(logoBl);

    titleText = make<NxSprite>(500, NxG::height * 0.8);
    titleText->set_frames(Paths::sparrowFrames("title/start"));
    titleText->animation->addByPrefix("idle", "enter", 24);
    titleText->animation->addByPrefix("press", "enter", 24);
    titleText->set_antialiasing(true);
    titleText->animation->play("idle");
    titleText->updateHitbox();
    add(titleText);

    // Added after the title's sprites so that its black sheet covers them until skipIntro removes
    // the group. The logo ngSpr is added later still, which puts it above the black.
    credGroup = make<NxTypedGroup<NxBasic>>();
    add(credGroup);
    textGroup = make<NxTypedGroup<NxBasic>>();

    blackScreen = make<NxSprite>();
    blackScreen->makeGraphic(NxG::width, NxG::height, 0xFF000000u);
    credGroup->add(blackScreen);

    ngSpr = make<NxSprite>(0, NxG::height * 0.52);
    ngSpr->loadGraphic(rt::Dynamic(Paths::imagePath("vovirezude_logo")));
    add(ngSpr);
    ngSpr->set_visible(false);
    ngSpr->setGraphicSize(rt::floatToInt(ngSpr->get_width() * 0.8));
    ngSpr->updateHitbox();
    ngSpr->screenCenter(NxAxes::X);
    ngSpr->set_antialiasing(true);

    if (NxG::mouse) NxG::mouse->set_visible(false);

    // Must stay last: skipIntro removes the group and the logo built above. On the first title the
    // flag is raised only now, and until then update does not let accept skip the intro.
    if (initialized)
        skipIntro();
    else
        initialized = true;
}

// The left swing is frame 30 and then 0 to 14, 16 frames or about 0.67 s at 24 a second; the right
// is 15 to 29, 15 frames or about 0.63 s. Both are shorter than a menu beat, so a swing ends
// before beatHit starts the other. No animation is started here, and adding the sprite is left to
// the caller.
Ref<NxSprite> TitleState::makeGfDance(Bool antialiasing) {
    Ref<NxSprite> gf = make<NxSprite>(NxG::width * 0.4, NxG::height * 0.07);
    gf->set_frames(Paths::sparrowFrames("gfDanceTitle"));
    auto left = rt::newArray<Int>({30});
    for (Int i = 0; i <= 14; ++i)
        left->push_back(i);
    auto right = rt::newArray<Int>();
    for (Int i = 15; i <= 29; ++i)
        right->push_back(i);
    gf->animation->addByIndices("danceLeft", "gfDance", left, "", 24, false);
    gf->animation->addByIndices("danceRight", "gfDance", right, "", 24, false);
    gf->set_antialiasing(antialiasing);
    return gf;
}

// ---- intro text

std::vector<std::vector<std::string>> TitleState::getIntroTextShit() {
    const std::string id = Paths::getPath("data/introText.txt", display::AssetType::TEXT, std::nullopt);
    const std::optional<std::string> text = display::Assets::getText(id);
    // The file ships with the game; without it every line is empty.
    if (!text) TRACE("cannot read ", id);
    return introTextLines(text.value_or(""));
}

// For example "a--b\nc" gives {a, b} and {c}, and empty text gives one line holding one empty
// piece. The result therefore has at least one line, and each line at least one piece. A text that
// ends in a line break gets a last, empty line, which create may pick like the others.
std::vector<std::vector<std::string>> TitleState::introTextLines(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        const std::string line =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::vector<std::string> pieces;
        size_t from = 0;
        while (true) {
            const size_t cut = line.find("--", from);
            pieces.push_back(line.substr(from, cut == std::string::npos ? std::string::npos : cut - from));
            if (cut == std::string::npos) break;
            // Steps over both dashes, so "a---b" splits into "a" and "-b".
            from = cut + 2;
        }
        lines.push_back(std::move(pieces));
        if (end == std::string::npos) break;
        // May equal the text's size after a final line break; substr accepts that position and
        // returns an empty string, and the loop then ends.
        start = end + 1;
    }
    return lines;
}

// Each line goes into both groups: credGroup puts it on the screen, while textGroup keeps the
// order and the count that addMoreText and deleteCoolText work from.
void TitleState::addTextLine(const std::optional<std::string>& text, Float y) {
    // A second title screen's beats may come before its scene is built.
    if (!credGroup || !textGroup) return;
    auto line = make<Alphabet>(0, 0, text, true, false);
    line->screenCenter(NxAxes::X);
    line->set_y(line->y + y);
    credGroup->add(line);
    textGroup->add(line);
}

// Places the lines at 200, 260 and so on from the index alone. It does not look at lines already
// shown, so the script clears those first.
void TitleState::createCoolText(const std::vector<std::string>& textArray) {
    for (size_t i = 0; i < textArray.size(); ++i)
        addTextLine(textArray[i], 200 + 60 * static_cast<Float>(i));
}

// The count of lines present gives the next slot: on beats 14, 15 and 16 the three words land at
// 200, 260 and 320.
void TitleState::addMoreText(const std::optional<std::string>& text) {
    if (!textGroup) return;
    addTextLine(text, 60 * static_cast<Float>(textGroup->get_length()) + 200);
}

// Takes the front line until none is left. Passing true shortens the lists instead of leaving a
// gap, which is what ends the loop and lets addMoreText start at 200 again. The black sheet is not
// in textGroup and so stays.
void TitleState::deleteCoolText() {
    if (!credGroup || !textGroup) return;
    while (textGroup->members && !textGroup->members->empty() && textGroup->members->front()) {
        Ref<NxBasic> line = textGroup->members->front();
        credGroup->remove(line, true);
        textGroup->remove(line, true);
    }
}

// Reached from beat 17, from accept, and from startIntro on later titles; the flag lets only the
// first call act. credGroup itself is kept after its removal, so script beats that follow an early
// skip still add text to it, but off the screen.
void TitleState::skipIntro() {
    // Before the scene is built there is nothing to uncover; startIntro skips it then.
    if (skippedIntro || !credGroup) return;
    remove(ngSpr);
    if (NxG::camera) NxG::camera->flash(NxColor(0xFFFFFFFFu), 4);
    remove(credGroup);
    skippedIntro = true;
}

// ---- beats

void TitleState::beatHit() {
    MusicBeatState::beatHit();
    if (logoBl) logoBl->animation->play("bump");
    // Flipped before it is read, so the first beat turns it true and plays danceRight.
    danceLeft = !danceLeft;
    if (gfDance) gfDance->animation->play(danceLeft ? "danceRight" : "danceLeft");

    switch (curBeat) {
    case 1:
        createCoolText({"rilo"});
        break;
    case 3:
        addMoreText(std::string("mod update"));
        break;
    case 4:
        deleteCoolText();
        break;
    case 5:
        createCoolText({"tuvolo developers", "and contributors"});
        break;
    case 7:
        if (ngSpr) ngSpr->set_visible(true);
        break;
    case 8:
        deleteCoolText();
        if (ngSpr) ngSpr->set_visible(false);
        break;
    case 9:
        createCoolText({curWacky.empty() ? std::string() : curWacky[0]});
        break;
    case 12:
        // An intro line without "--" has a single piece, so there is no second text to pass on.
        addMoreText(curWacky.size() < 2 ? std::nullopt : std::optional<std::string>(curWacky[1]));
        break;
    case 13:
        deleteCoolText();
        break;
    // The words of beats 14 to 16 are not deleted by a beat of their own; they leave the screen
    // with credGroup on beat 17.
    case 14:
        addMoreText(std::string("Sundae"));
        break;
    case 15:
        addMoreText(std::string("Glow"));
        break;
    case 16:
        addMoreText(std::string("Tuvolo"));
        break;
    case 17:
        skipIntro();
        break;
    default:
        break;
    }
}

// ---- each frame

void TitleState::update(Float elapsed) {
    // Done before the base class's update at the end, so that it works with this frame's music
    // position.
    if (NxG::sound->music) Conductor::songPosition = NxG::sound->music->get_time();
    if (NxG::keys && NxG::keys->checkStatus(NxKey::F, NxInputState::JUST_PRESSED))
        NxG::set_fullscreen(!NxG::get_fullscreen());

    Ref<Controls> controls = get_controls();
    const Bool pressedAccept = controls && controls->get_ACCEPT();

    hiddenSequences();

    // Tested before the skip below: a press that ends the intro sets skippedIntro only after this
    // line, so the same press cannot also accept the title. In the other order one press would do
    // both.
    if (pressedAccept && !transitioning && skippedIntro) acceptOnTitle();
    if (pressedAccept && !skippedIntro && initialized) skipIntro();
    if (versionCheckAt && (!NxG::game || NxG::game->ticks >= *versionCheckAt)) {
        // Cleared before the call so that the check starts once per accept and not on each later
        // frame.
        versionCheckAt.reset();
        checkVersion();
    }

    MusicBeatState::update(elapsed);
}

// A counter goes from j to j + 1 only when key j is pressed while the counter stands at j. Other
// keys do not set it back, so R, X, I, L, O still completes the first sequence. As the keys are
// tried in order, two consecutive ones pressed in the same frame both count.
void TitleState::hiddenSequences() {
    if (!NxG::keys) return;
    for (const HiddenSequence& sequence : kSequences) {
        Int& counter = this->*sequence.counter;
        for (size_t j = 0; j < sequence.keys.size(); ++j)
            if (NxG::keys->checkStatus(sequence.keys[j], NxInputState::JUST_PRESSED) &&
                counter == static_cast<Int>(j))
                counter = static_cast<Int>(j) + 1;
    }
    // A completed sequence acts again on every later frame, until the screen is left.
    if (rilu == 4) openCrashVideo();
    if (altMenuCount == 4) openAltMenu();
    if (tenvar == 2) playHiddenSong();
}

void TitleState::openCrashVideo() {
    NxG::switchState(make<CrashState>());
}

void TitleState::openAltMenu() {
    NxG::switchState(make<MainMenuStateAlt>());
}

void TitleState::playHiddenSong() {
    // The completed sequence acts on every frame until the play screen comes, the transition
    // out included; the chart is read on the first of them only.
    if (!hiddenSongRead) {
        try {
            PlayState::SONG = Song::loadFromJson("infinite", "infinite");
        } catch (const std::exception& e) {
            // Without its chart the song cannot start: the sequence is undone rather than
            // retried (and traced) on every frame.
            TRACE("cannot load the hidden song: ", e.what());
            tenvar = 0;
            return;
        }
        // Reached only after a successful load, so later frames keep the chart already in
        // PlayState::SONG.
        hiddenSongRead = true;
    }
    PlayState::isStoryMode = false;
    PlayState::storyDifficulty = 1;
    PlayState::storyWeek = 1;
    NxG::sound->play(Paths::sound("confirmMenu"));
    // The callback captures nothing of the title, so it does not depend on this screen still
    // existing 0.3 s later.
    make<NxTimer>()->start(
        0.3, [](NxTimer*) { NxG::switchState(LoadingState::getNextState(make<PlayState>(), false)); });
}

// ---- the accept action and the version check

void TitleState::acceptOnTitle() {
    if (NxG::save->data.get("flashing").toBool() && titleText) titleText->animation->play("press");
    if (NxG::camera) NxG::camera->flash(NxColor(0xFFFFFFFFu), 1);
    NxG::sound->play(Paths::sound("startscreenEnter"), 0.7);
    transitioning = true;
    // An accept at tick 10000 makes update start the check on its first frame at tick 12000 or
    // later. With the request's own 5 s limit, the main menu follows about 7 s after accept at the
    // latest, give or take a frame.
    versionCheckAt = (NxG::game ? NxG::game->ticks : 0) + kVersionCheckDelayMs;
}

void TitleState::checkVersion() {
    if (versionRequest) return;
    std::weak_ptr<TitleState> weak = weakOf(this);
    // The content is not used: any answer, error or the deadline leads to the main menu.
    versionRequest =
        app::HttpGet::start(versionUrl, versionOptions, [weak](app::HttpGet::Response& response) {
            Ref<TitleState> self = weak.lock();
            if (!self) return;
            // Dropped before the switch, so destroy finds no pending request to cancel.
            self->versionRequest = nullptr;
            if (!response.ok()) TRACE("error: ", response.error);
            NxG::switchState(make<MainMenuState>());
        });
}

void TitleState::destroy() {
    // A late answer is dropped; the worker is never waited for.
    if (versionRequest) versionRequest->cancel();
    versionRequest = nullptr;
    MusicBeatState::destroy();
}

// Lists the sequence counters and simple flags by name; the sprites, groups, intro text and
// version request are not in this table.
RT_REFLECT(TitleState, "TitleState", MusicBeatState) {
    r.factory();
    r.field("rilu", &TitleState::rilu);
    r.field("altMenuCount", &TitleState::altMenuCount);
    r.field("tenvar", &TitleState::tenvar);
    r.field("danceLeft", &TitleState::danceLeft);
    r.field("transitioning", &TitleState::transitioning);
    r.field("skippedIntro", &TitleState::skippedIntro);
}
