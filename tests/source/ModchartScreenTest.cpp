// Song scripts on the play screen: the globals a script starts with, load and run-time errors
// (alert and main menu), quiet failures, the flags and camera offsets read back each frame,
// actors and the script's pictures, and one open state across songs.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "nexus/addons/transition/NxTransitionableState.h"
#include "nexus/addons/transition/TransitionData.h"
#include "nexus/math/NxPoint.h"
#include "platform/display/BitmapData.h"
#include "runtime/Json.h"
#include "source/Boyfriend.h"
#include "source/Character.h"
#include "source/Conductor.h"
#include "source/HealthIcon.h"
#include "source/ModchartState.h"
#include "source/Song.h"
#include "source/WiggleEffect.h"
#include "tests/source/SongScriptFixture.h"
#include "tests/support/AlertLog.h"

// Runs song scripts inside a real play screen and checks what the player and the script would see.
// A test writes modchart.lua into the song's folder first, then enters the screen, because
// entering is what opens the script. From there frames are stepped by hand, and results are read
// from the screen, from the script's globals through PlayState::luaModchart, or from the alert
// text on the error output. The chart, the bridge, the Lua state and the saved options are static,
// so they outlast a single screen: tests put changed options back and count open states to show
// that the previous song's script was closed.
class ModchartScreen : public SongScriptFixture {
protected:
    // Replaces the static chart before entering, so changes made to PlayState::SONG earlier are
    // lost. A test that needs more than a speed in its chart sets the chart itself and calls
    // enter().
    Ref<PlayState> play(const std::string& song, Float speed = 1) {
        PlayState::SONG = emptyChart(ownSong(song));
        PlayState::SONG.set("speed", speed);
        return enter();
    }
    // Steps through the countdown until the song plays. The limit of 4000 frames turns a song that
    // does not start into a failed expectation instead of an endless loop; the screen is returned
    // either way.
    Ref<PlayState> started(const std::string& song) {
        Ref<PlayState> state = play(song);
        for (int i = 0; i < 4000 && state->songStarted == false; ++i)
            frame();
        EXPECT_TRUE(state->songStarted);
        return state;
    }
    bool onMainMenu() { return std::dynamic_pointer_cast<MainMenuState>(NxG::get_state()) != nullptr; }
};

TEST_F(ModchartScreen, AScriptStartsWithTheGamesGlobals) {
    script(ownKey("globals-check"), luaFixture("globals"));
    // A saved scroll speed of 1 leaves the chart's speed in force, so the script sees 2.2; a saved
    // 1.5 wins over the chart's 2.2. The options have to be saved before play(), as the script
    // reads its globals while loading.
    struct Case {
        bool downscroll;
        Float savedSpeed;
        Float chartSpeed;
        double downscrollGlobal;
        double scrollspeed;
    } cases[] = {{false, 1, 2.2, 0, 2.2}, {true, 1.5, 2.2, 1, 1.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.savedSpeed);
        NxG::save->data.set("downscroll", c.downscroll);
        NxG::save->data.set("scrollSpeed", c.savedSpeed);
        Ref<PlayState> state = play("Globals Check", c.chartSpeed);
        ASSERT_TRUE(PlayState::luaModchart);
        const rt::Dynamic seen = PlayState::luaModchart->getVar("seen", "");
        EXPECT_EQ(seen.get("song").toString(), ownKey("globals-check"));
        // At 100 beats a minute a beat lasts 60000 / 100 = 600 ms, and a step is a quarter of it,
        // 150 ms.
        EXPECT_EQ(seen.get("crochet").toFloat(), 150) << "the step, not the beat";
        EXPECT_EQ(seen.get("bpm").toFloat(), 100);
        EXPECT_EQ(seen.get("downscroll").toFloat(), c.downscrollGlobal);
        EXPECT_DOUBLE_EQ(seen.get("scrollspeed").toFloat(), c.scrollspeed);
        EXPECT_EQ(seen.get("showOnlyStrums").toFloat(), 0);
        EXPECT_EQ(seen.get("strumLine1Visible").toFloat(), 1);
        EXPECT_EQ(seen.get("setRenderedNoteScale").toString(), "function");
        EXPECT_EQ(seen.get("makeSprite").toString(), "function");
        // Stops here unless there are eight receptors, since the next lines index into them.
        ASSERT_TRUE(PlayState::strumLineNotes && PlayState::strumLineNotes->members->size() == 8);
        // The script gets receptor positions as whole numbers, rounded down, so the receptor's own
        // x is floored before comparing.
        EXPECT_EQ(seen.get("strum4X").toFloat(), std::floor(PlayState::strumLineNotes->members->at(4)->x));
        EXPECT_EQ(seen.get("strum0Y").toFloat(), std::floor(PlayState::strumLineNotes->members->at(0)->y));
        EXPECT_EQ(ModchartState::openStates(), 1);
    }
    // Saved options outlive the test, so the defaults go back for the tests that follow.
    NxG::save->data.set("downscroll", false);
    NxG::save->data.set("scrollSpeed", Float(1));
}

// The script's bpm and crochet are the chart's "bpm" and its step, the tempo the countdown counts
// in, also where the song plays at another from its start (a "BPM Change" at beat 0).
TEST_F(ModchartScreen, BpmIsTheChartsTempoWhereTheSongStartsAtAnother) {
    script(ownKey("globals-check"), luaFixture("globals"));
    PlayState::SONG = emptyChart(ownSong("Globals Check"));
    // A tempo change at position 0 to 150. It is added to the chart after emptyChart() and the
    // screen is entered directly, because play() would build a new chart without it.
    rt::Dynamic init = rt::Dynamic::record();
    init.set("name", "Init BPM");
    init.set("position", Int(0));
    init.set("value", Int(150));
    init.set("type", "BPM Change");
    PlayState::SONG.set("eventObjects", rt::Dynamic::array({init}));
    Ref<PlayState> state = enter();
    ASSERT_TRUE(state && PlayState::luaModchart);
    const rt::Dynamic seen = PlayState::luaModchart->getVar("seen", "");
    EXPECT_EQ(seen.get("bpm").toFloat(), 100);
    // A step at the event's tempo would be 60000 / 150 / 4 = 100 ms, so 150 shows that the chart's
    // 100 was used.
    EXPECT_EQ(seen.get("crochet").toFloat(), 150);
    for (int i = 0; i < 4000 && !state->songStarted; ++i)
        frame();
    // One more frame past the start, so that the tempo is checked after the playing song has had
    // an update. The script's own bpm still holds the 100 it was given.
    frame();
    EXPECT_EQ(Conductor::bpm, 150) << "the song plays at the event's tempo";
    EXPECT_EQ(PlayState::luaModchart->getVar("bpm", "").toFloat(), 100);
}

// Covers both kinds of load failure: an error raised by the main chunk, and a chunk that runs
// through but leaves values behind. Each ends with no open Lua state and the main menu on screen.
TEST_F(ModchartScreen, ScriptErrorsAlertAndReturnToTheMainMenu) {
    struct Case {
        const char* fixture;
        std::string alert; // how the alert starts
    } cases[] = {
        {"top_level_call", "Vesk Engine Modcharts: LUA COMPILE ERROR:\nassets/data/" + ownKey("error-check") +
                               "/modchart.lua:2: "},
        {"leftover_values", "Vesk Engine Modcharts: LUA ERROR:\nover\nC++ things: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        script(ownKey("error-check"), luaFixture(c.fixture));
        // The alert goes to the error output during play(), so the capture has to surround exactly
        // that call.
        testing::internal::CaptureStderr();
        play("Error Check");
        const std::string alert = testsupport::alertText(testing::internal::GetCapturedStderr());
        EXPECT_NE(alert.find(c.alert), std::string::npos) << alert;
        EXPECT_FALSE(ModchartState::lua);
        frames(2);
        EXPECT_TRUE(onMainMenu());
    }
}

// With the screens' fade in and out, as the game runs after its title: the play screen fades
// out to the main menu within a second, whatever it opens on its way out.
TEST_F(ModchartScreen, AScriptThatFailsToLoadFadesOutToTheMainMenu) {
    // These defaults are static and apply to screens entered from now on, so they are set before
    // play() and cleared at the end; a fade left in place would delay the screen changes other
    // tests wait for.
    NxTransitionableState::defaultTransIn = make<TransitionData>(std::string("fade"), 0xFF000000u, 1.0);
    NxTransitionableState::defaultTransOut = make<TransitionData>(std::string("fade"), 0xFF000000u, 0.7);
    script(ownKey("error-check"), luaFixture("top_level_call"));
    testing::internal::CaptureStderr();
    play("Error Check");
    // Ends the capture and drops the text. The alert's wording is checked in the test above; here
    // it is just kept out of the test output.
    testing::internal::GetCapturedStderr();
    for (int i = 0; i < 240 && !onMainMenu(); ++i)
        frame();
    EXPECT_TRUE(onMainMenu());
    NxTransitionableState::defaultTransIn = nullptr;
    NxTransitionableState::defaultTransOut = nullptr;
}

TEST_F(ModchartScreen, QuietScriptsPlayOn) {
    for (const char* fixture : {"no_callbacks", "update_returns"}) {
        SCOPED_TRACE(fixture);
        script(ownKey("quiet-check"), luaFixture(fixture));
        testing::internal::CaptureStderr();
        Ref<PlayState> state = started("Quiet Check");
        frames(30);
        // Alerts carry the title "Vesk Engine Modcharts", so the missing word means none was
        // shown, either while loading or during the frames after the start.
        EXPECT_EQ(testing::internal::GetCapturedStderr().find("Modcharts"), std::string::npos);
        EXPECT_EQ(NxG::get_state(), state);
        ASSERT_TRUE(ModchartState::lua);
        if (std::string(fixture) == "update_returns") {
            EXPECT_GE(PlayState::luaModchart->getVar("updates", "float").toFloat(), 30);
        }
    }
}

// The play screen's wave effects advance with each update a script gets, by its elapsed time:
// from the song's start, the song's time its last update saw.
TEST_F(ModchartScreen, WaveEffectsAdvanceWhileAScriptRuns) {
    script(ownKey("wave-check"), luaFixture("update_returns"));
    Ref<PlayState> state = started("Wave Check");
    auto wave = make<WiggleEffect>();
    ASSERT_TRUE(wave->shader && wave->shader->uTime);
    // Starts the shader's clock at zero, so its final value is the sum of what the updates added.
    wave->shader->uTime->value = {0.0};
    state->luaWiggles.push_back(wave);
    const double updatesBefore = PlayState::luaModchart->getVar("updates", "float").toFloat();
    // The sum matches the song's time only if the wave has received the updates from the first one
    // on, so none may have run before it was added.
    ASSERT_EQ(updatesBefore, 0) << "the song has just started";
    frames(30);
    const double updates = PlayState::luaModchart->getVar("updates", "float").toFloat() - updatesBefore;
    EXPECT_EQ(updates, 30);
    const double songPos = PlayState::luaModchart->getVar("songPos", "float").toFloat();
    EXPECT_GT(songPos, 200);
    // The script's songPos is in milliseconds and uTime in seconds: a position of 500 goes with
    // 0.5. The tolerance allows for rounding in the repeated additions.
    EXPECT_NEAR(wave->shader->uTime->value.at(0), songPos / 1000, 1e-9);
}

TEST_F(ModchartScreen, ShowOnlyStrumsHidesTheHudForTrueValuesOnly) {
    script(ownKey("flag-check"), luaFixture("show_only_strums"));
    Ref<PlayState> state = started("Flag Check");
    const bool hidden[] = {true,  true,  true, false,
                           false, false, false}; // true, 1, "true", 0, false, nil, "x"
    // The script picks its value by a number counted from 1, hence hidden[pick - 1]. Going from
    // pick 3 to pick 4 also shows that the HUD comes back once the flag is no longer true.
    for (int pick = 1; pick <= 7; ++pick) {
        PlayState::luaModchart->setVar("pick", pick);
        frame();
        for (const Ref<NxSprite>& hud : {state->healthBarBG, Ref<NxSprite>(state->healthBar),
                                         Ref<NxSprite>(state->iconP1), Ref<NxSprite>(state->scoreTxt)})
            EXPECT_EQ(hud->visible, !hidden[pick - 1]) << "choice " << pick;
    }
}

TEST_F(ModchartScreen, FollowOffsetMovesTheTargetAndTurnsEveryFrame) {
    script(ownKey("follow-check"), luaFixture("follow_offset"));
    Ref<PlayState> state = started("Follow Check");
    frame();
    const double before = PlayState::luaModchart->getVar("turns", "float").toFloat();
    frames(20);
    // The baseline is taken after the song has started, so the 20 frames must add exactly 20
    // calls, one a frame.
    EXPECT_EQ(PlayState::luaModchart->getVar("turns", "float").toFloat() - before, 20);
    NxPoint* mid = NxPoint::get();
    PlayState::dad->getMidpoint(mid);
    // The target is the opponent's midpoint plus 150 plus the script's offset without its
    // fraction: a midpoint of 400 gives 560, not 560.9.
    EXPECT_EQ(state->camFollow->x, mid->x + 150 + 10) << "10.9 is truncated";
    mid->put();
}

TEST_F(ModchartScreen, ActorsAndScriptPictures) {
    const std::filesystem::path songFolder = folder(ownKey("actor-check"));
    std::ofstream(songFolder / "modchart.lua")
        << "function probe() h = getProperty('health'); hud = getProperty('camHUD'); "
           "made = makeSprite('small', 'viaLua', 0) end\n";
    // Pictures larger than 1280 by 720 are shrunk in proportion until they fit. The tall one is
    // limited by its height, 720 / 1440 = 0.5, which makes its width 640; the small one keeps its
    // size.
    struct Picture {
        const char* name;
        Int width, height;
        Float shownWidth, shownHeight;
    } pictures[] = {
        {"wide", 2560, 1440, 1280, 720}, {"small", 640, 360, 640, 360}, {"tall", 1280, 1440, 640, 720}};
    for (const Picture& p : pictures)
        make<display::BitmapData>(p.width, p.height, true, 0xff3366ccu)
            ->savePNG((songFolder / p.name).string() + ".png");
    const std::filesystem::path secret = folder(ownKey("elsewhere")) / "secret.png";
    make<display::BitmapData>(4, 4)->savePNG(secret.string());
    // The link's target is made absolute because a relative one would be resolved from the link's
    // own folder and point nowhere.
    std::filesystem::create_symlink(std::filesystem::absolute(secret), songFolder / "link.png");

    Ref<PlayState> state = play("Actor Check");
    Ref<ModchartState> bridge = PlayState::luaModchart;
    ASSERT_TRUE(bridge && ModchartState::lua);
    // A reference to this screen's receptors, not a copy, so the checks on the next screen look
    // the row up again.
    const auto& strums = *PlayState::strumLineNotes->members;

    for (const Picture& p : pictures) {
        ASSERT_EQ(bridge->makeLuaSprite(p.name, p.name, false), p.name);
        auto sprite = bridge->getActorByName(p.name).as<NxSprite>();
        ASSERT_TRUE(sprite) << p.name;
        EXPECT_EQ(sprite->width, p.shownWidth) << p.name;
        EXPECT_EQ(sprite->height, p.shownHeight) << p.name;
        EXPECT_EQ(slotOf(*state, sprite), Int(state->members->size()) - 1) << "drawn after everything";
    }
    // Pictures outside the song's folder, or missing, add nothing.
    const size_t members = state->members->size();
    for (const std::string& name : {"../" + ownKey("elsewhere") + "/secret", std::string("link"),
                                    std::string("missing"), std::string("/etc/passwd")}) {
        // The id comes back even when no picture was made, so success shows in getActorByName, not
        // in the return value.
        EXPECT_EQ(bridge->makeLuaSprite(name, name, false), name);
        EXPECT_TRUE(bridge->getActorByName(name).isNull()) << name;
    }
    EXPECT_EQ(state->members->size(), members);

    {
        // Two ids chosen to clash. The picture "5" hides the receptor of that number, while the
        // picture "dad" does not hide the opponent. The table also shows that 4.5 is cut to 4,
        // that numbers outside the eight receptors give null and that names are case sensitive.
        bridge->makeLuaSprite("small", "5", false);
        bridge->makeLuaSprite("small", "dad", false);
        struct Id {
            const char* id;
            rt::Dynamic actor;
        } ids[] = {
            {"0", rt::Dynamic(strums[0])},
            {"4", rt::Dynamic(strums[4])},
            {"4.5", rt::Dynamic(strums[4])},
            {"12", rt::Dynamic()},
            {"-1", rt::Dynamic()},
            {"boyfriend", rt::Dynamic(PlayState::boyfriend)},
            {"Boyfriend", rt::Dynamic()},
            {"girlfriend", rt::Dynamic(PlayState::gf)},
            {"dad", rt::Dynamic(PlayState::dad)},
            {"5", rt::Dynamic(ModchartState::luaSprites["5"])},
            {"health", rt::Dynamic(state->health)},
        };
        for (const Id& c : ids)
            EXPECT_TRUE(bridge->getActorByName(c.id).equals(c.actor)) << c.id;
    }

    // One id twice: both pictures stay, the second answers to it.
    auto first = bridge->getActorByName("small").as<NxSprite>();
    bridge->makeLuaSprite("small", "small", false);
    auto second = bridge->getActorByName("small").as<NxSprite>();
    EXPECT_NE(first, second);
    EXPECT_GE(slotOf(*state, first), 0);
    EXPECT_GE(slotOf(*state, second), 0);

    // Behind all three characters; the opponent ends up last.
    const Int lowest = std::min({slotOf(*state, PlayState::gf), slotOf(*state, PlayState::boyfriend),
                                 slotOf(*state, PlayState::dad)});
    // The lowest slot is taken before this call, since inserting moves the characters. With the
    // three at 5, 6 and 7 the picture lands at 5 and they end up above it.
    bridge->makeLuaSprite("small", "behind", true);
    auto behind = bridge->getActorByName("behind").as<NxSprite>();
    EXPECT_EQ(slotOf(*state, behind), lowest);
    for (const Ref<NxBasic>& character : {Ref<NxBasic>(PlayState::gf), Ref<NxBasic>(PlayState::boyfriend)})
        EXPECT_GT(slotOf(*state, character), lowest);
    EXPECT_EQ(slotOf(*state, PlayState::dad), Int(state->members->size()) - 1);

    // Through the script: a field as a number, an object as nil, a picture's id back.
    ASSERT_EQ(bridge->callLua("probe", {}).toString(), "0");
    EXPECT_EQ(bridge->getVar("h", "float").toFloat(), state->health);
    EXPECT_TRUE(bridge->getVar("hud", "").isNull());
    EXPECT_EQ(bridge->getVar("made", "").toString(), "viaLua");

    // A new opponent where the old one stood, with its icon.
    const Float x = PlayState::dad->x, y = PlayState::dad->y;
    // Position and slot are read before the change, because PlayState::dad refers to the new
    // character afterwards.
    const Int slot = slotOf(*state, PlayState::dad);
    bridge->changeDadCharacter("zeno");
    EXPECT_EQ(PlayState::dad->curCharacter, "zeno");
    EXPECT_EQ(PlayState::dad->x, x);
    EXPECT_EQ(PlayState::dad->y, y);
    EXPECT_EQ(slotOf(*state, PlayState::dad), slot);
    // The icon's name is compared only where the icon sheet has an animation for this character.
    if (state->iconP2->animation->getByName("zeno")) {
        EXPECT_EQ(state->iconP2->animation->get_name(), "zeno");
    }

    // The next song's screen: the ids of the first screen's pictures went with it, and the
    // pictures with them; a number id names this screen's receptor again.
    const std::weak_ptr<NxSprite> wide = bridge->getActorByName("wide").as<NxSprite>();
    state = nullptr;
    bridge = nullptr;
    Ref<PlayState> next = play("Actor Check");
    ASSERT_TRUE(PlayState::luaModchart);
    EXPECT_TRUE(wide.expired());
    EXPECT_TRUE(PlayState::luaModchart->getActorByName("wide").isNull());
    EXPECT_TRUE(PlayState::luaModchart->getActorByName("5").equals(
        rt::Dynamic(PlayState::strumLineNotes->members->at(5))));
    EXPECT_EQ(ModchartState::openStates(), 1) << "the first song's state is closed";
}

TEST_F(ModchartScreen, TheSongsEndClosesItsScript) {
    script(ownKey("end-check"), "function update() end\n");
    Ref<PlayState> state = started("End Check");
    ASSERT_EQ(ModchartState::openStates(), 1);
    // Ends the song directly instead of playing it through. The open state asserted just before
    // makes the zero afterwards meaningful.
    state->endSong();
    EXPECT_FALSE(PlayState::luaModchart);
    EXPECT_FALSE(ModchartState::lua);
    EXPECT_EQ(ModchartState::openStates(), 0);
}

// A chart in a folder its title does not name (copied from another song): the play looks the
// script up by the title, so the script beside the chart does not run, and one line says so.
TEST_F(ModchartScreen, AChartWhoseTitleNamesAnotherFolderSaysItsScriptDoesNotRun) {
    const std::string key = ownKey("title-check");
    script(key, luaFixture("no_callbacks"));
    const std::filesystem::path chart = folder(key) / (key + ".json");
    rt::Dynamic file = rt::Dynamic::record();
    // The title inside the chart is "Vude" while its folder is named by the test's key; this
    // mismatch is what the trace line reports.
    file.set("song", emptyChart("Vude"));
    std::ofstream(chart, std::ios::binary) << rt::Json::stringify(file);
    // Registers the new file under its own path before loadFromJson asks for it.
    display::Assets::getLibrary("default")->add(chart.string(), chart.string(), display::AssetType::TEXT);
    PlayState::SONG = Song::loadFromJson(key, key);
    std::vector<std::string> lines;
    const rt::TraceSink previous =
        rt::setTraceSink([&lines](const std::string& line) { lines.push_back(line); });
    Ref<PlayState> state = enter();
    frames(30);
    // The sink writes into a local vector by reference, so the previous one must be back before
    // the vector goes away.
    rt::setTraceSink(previous);
    const std::string said = "Song script not run: assets/data/" + key +
                             "/modchart.lua (the chart's title \"Vude\" names the folder \"vude\")";
    // Compares line ends, as a trace line begins with its source position. A count of exactly 1
    // after 30 frames shows that the message is not repeated while the song plays.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.ends_with(said); }),
              1);
    EXPECT_FALSE(ModchartState::lua);
    EXPECT_EQ(NxG::get_state(), state);
}
