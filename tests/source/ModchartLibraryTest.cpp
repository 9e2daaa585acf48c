// The script function library on the play screen: how arguments are read, actors, rendered
// notes, cameras and the play state, the window, the background video, script pictures, the
// script tweens and their completions, and a modchart played over the generated Tutorial.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "nexus/NxCamera.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/math/NxPoint.h"
#include "nexus/tweens/NxEase.h"
#include "platform/app/Window.h"
#include "platform/display/BitmapData.h"
#include "source/Boyfriend.h"
#include "source/Character.h"
#include "source/GlobalVideo.h"
#include "source/ModchartState.h"
#include "source/Note.h"
#include "source/VideoHandler.h"
#include "tests/source/SongScriptFixture.h"

namespace {

// A stand-in video handler that counts the calls made on it by name.
class CountingVideo : public VideoHandler {
    RT_CLASS(CountingVideo)
    Bool paused = false;
    Int pauses = 0, resumes = 0, restarts = 0;
    void pause() {
        ++pauses;
        paused = true;
    }
    void resume() {
        ++resumes;
        paused = false;
    }
    void restart() { ++restarts; }
};

} // namespace

RT_REFLECT(CountingVideo, "tests.CountingVideo", VideoHandler) {
    r.field("paused", &CountingVideo::paused);
    r.method("pause", &CountingVideo::pause);
    r.method("resume", &CountingVideo::resume);
    r.method("restart", &CountingVideo::restart);
}

class ModchartLibrary : public SongScriptFixture {
protected:
    Ref<PlayState> state;
    Ref<ModchartState> bridge;

    void TearDown() override {
        GlobalVideo::video = nullptr;
        GlobalVideo::webm = nullptr;
        GlobalVideo::isWebm = false;
        state = nullptr;
        bridge = nullptr;
        SongScriptFixture::TearDown();
    }

    // Enters the song with the library fixture as its script. The opponent's sections; notes as
    // (time, lane) in the first, lanes 4 to 7 being the player's.
    void open(const std::string& key, const std::vector<std::pair<Float, Int>>& notes = {}) {
        script(ownKey(key), luaFixture("library"));
        PlayState::SONG = emptyChart(ownKey(key));
        for (const auto& [time, lane] : notes)
            PlayState::SONG.get("notes")
                .at(0)
                .get("sectionNotes")
                .push(rt::Dynamic::array({rt::Dynamic(time), rt::Dynamic(lane), rt::Dynamic(Float(0))}));
        PlayState::isStoryMode = false;
        state = enter();
        bridge = PlayState::luaModchart;
        ASSERT_TRUE(state && bridge && ModchartState::lua);
    }
    void startSong() {
        for (int i = 0; i < 4000 && !state->songStarted; ++i)
            frame();
        ASSERT_TRUE(state->songStarted);
    }
    // One line of script in a protected call: its value, or its error message.
    rt::Dynamic lua(const std::string& code) {
        EXPECT_EQ(bridge->callLua("run", {rt::Dynamic("return " + code)}, "int").toInt(), 0);
        return bridge->getVar("result", "");
    }
    bool failed() { return !bridge->getVar("ok", "").asBool(); }
    std::string completions() { return bridge->getVar("completions", "").toString(); }
};

TEST_F(ModchartLibrary, ArgumentsAreReadByKindAndActorsSetByName) {
    open("args-check");
    const auto& strums = *PlayState::strumLineNotes->members;
    const Ref<Character> dad = PlayState::dad;
    const Ref<Boyfriend> bf = PlayState::boyfriend;
    struct Case {
        const char* code;
        std::function<void()> check;
    } cases[] = {
        {"setActorX(10.9, 'dad')", [&] { EXPECT_EQ(dad->x, 10); }},
        {"setActorX(-10.9, 'dad')", [&] { EXPECT_EQ(dad->x, -10); }},
        {"setActorX(nil, 'dad')", [&] { EXPECT_EQ(dad->x, 0); }},
        {"setActorX(true, 'dad')", [&] { EXPECT_EQ(dad->x, 1) << "a boolean reads as 1"; }},
        {"setActorX(1e30, 'dad')", [&] { EXPECT_EQ(dad->x, 0) << "past the 32-bit range reads as 0"; }},
        {"setActorY(33, 4)", [&] { EXPECT_EQ(strums[4]->y, 33) << "a number id arrives as its text"; }},
        {"setActorAlpha(0.5, 'boyfriend')", [&] { EXPECT_EQ(bf->alpha, 0.5); }},
        {"setActorAngle(45.7, 'dad')", [&] { EXPECT_EQ(dad->angle, 45); }},
        {"setActorFlipX(true, 'dad')", [&] { EXPECT_TRUE(dad->flipX); }},
        {"setActorFlipX(0.5, 'dad')", [&] { EXPECT_FALSE(dad->flipX); }},
        {"setActorFlipX(1, 'dad')", [&] { EXPECT_TRUE(dad->flipX); }},
        {"setActorFlipY(1, 'dad', 'extra', 4)",
         [&] { EXPECT_TRUE(dad->flipY) << "extra arguments ignored"; }},
        {"setActorVelocityX(12.8, 'dad')", [&] { EXPECT_EQ(dad->velocity->x, 12); }},
        {"setActorDragY(7, 'dad')", [&] { EXPECT_EQ(dad->drag->y, 7); }},
        {"setActorAccelerationY(-3.5, 'dad')", [&] { EXPECT_EQ(dad->acceleration->y, -3); }},
        {"playActorAnimation('dad', 'singLEFT')",
         [&] {
             ASSERT_TRUE(dad->animation->_curAnim);
             EXPECT_EQ(dad->animation->get_name(), "singLEFT");
             EXPECT_FALSE(dad->animation->_curAnim->reversed);
         }},
        // Missing targets change nothing and read as 0.
        {"setActorX(5, 'nobody')", [] {}},
        {"setActorScale(2, 'nobody')", [] {}},
        {"tweenPos('nobody', 1, 2, 1, 'done')", [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        lua(c.code);
        EXPECT_FALSE(failed()) << bridge->getVar("result", "").toString();
        c.check();
    }
    EXPECT_EQ(lua("getActorX('dad')").toFloat(), dad->x);
    EXPECT_EQ(lua("getActorAlpha('boyfriend')").toFloat(), 0.5);
    EXPECT_EQ(lua("getActorX('nobody')").toFloat(), 0);
    EXPECT_EQ(lua("getActorY('health')").toFloat(), 0) << "a number has no y";

    // Scales from the current hitbox, truncated: the drawn size, aspect kept by the
    // one-argument form.
    {
        const Float w = bf->width;
        lua("setActorScale(1.5, 'boyfriend')");
        EXPECT_NEAR(bf->frameWidth * bf->scale->x, std::trunc(w * 1.5), 1e-9);
        EXPECT_EQ(bf->scale->y, bf->scale->x);
        const Float w2 = dad->width, h2 = dad->height;
        lua("setActorScaleXY(0.5, 2, 'dad')");
        EXPECT_NEAR(dad->frameWidth * dad->scale->x, std::trunc(w2 * 0.5), 1e-9);
        EXPECT_NEAR(dad->frameHeight * dad->scale->y, std::trunc(h2 * 2), 1e-9);
        EXPECT_EQ(lua("getActorWidth('dad')").toFloat(), dad->width);
    }

    // An actor without playAnim ends the script call with an error.
    lua("playActorAnimation('0', 'confirm')");
    EXPECT_TRUE(failed());
    EXPECT_NE(bridge->getVar("result", "").toString().find("playAnim"), std::string::npos);
}

TEST_F(ModchartLibrary, RenderedNotes) {
    // An opponent note in lane 2 and a player note in lane 2.
    open("notes-check", {{Float(3000), Int(2)}, {Float(3150), Int(6)}});
    EXPECT_EQ(lua("getRenderedNotes()").toFloat(), 0);
    EXPECT_EQ(lua("anyNotes()").asBool(), false);
    EXPECT_EQ(lua("getRenderedNoteX(0)").toFloat(), 0);

    startSong();
    for (int i = 0; i < 200 && state->notes->length < 2; ++i)
        frame();
    ASSERT_EQ(lua("getRenderedNotes()").toFloat(), 2);
    EXPECT_EQ(lua("anyNotes()").asBool(), true);
    const auto& members = *state->notes->members;
    for (Int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Ref<Note> note = members[size_t(i)];
        const std::string at = std::to_string(i);
        EXPECT_EQ(lua("getRenderedNoteHit(" + at + ")").asBool(), note->mustPress);
        EXPECT_EQ(lua("getRenderedNoteType(" + at + ")").toFloat(), 2);
        EXPECT_EQ(lua("getRenderedNoteStrumtime(" + at + ")").toFloat(), note->strumTime);
        const auto& row =
            note->mustPress ? *PlayState::playerStrums->members : *PlayState::strumLineNotes->members;
        EXPECT_EQ(lua("getRenderedNoteCalcX(" + at + ")").toFloat(), row[2]->x);
    }
    EXPECT_NE(members[0]->mustPress, members[1]->mustPress);

    // A target that is not there reads as 0 or false: a bad index, a lane past the row, a
    // note whose note before is gone.
    const Ref<Note> first = members[0];
    for (const char* code : {"getRenderedNoteX(2)", "getRenderedNoteY(-1)", "isSustain(99)",
                             "getRenderedNoteParentX(2)", "getRenderedNoteWidth(7)"})
        EXPECT_EQ(lua(code).toFloat(), 0) << code;
    first->noteData = -9; // the combined row has 8 receptors
    EXPECT_EQ(lua("getRenderedNoteCalcX(0)").toFloat(), 0);
    first->noteData = 2;
    first->prevNote.reset();
    EXPECT_EQ(lua("isParentSustain(0)").asBool(), false);
    EXPECT_EQ(lua("getRenderedNoteParentY(0)").toFloat(), 0);
    lua("setRenderedNoteAlpha(0.5, 7)");
    EXPECT_FALSE(failed());

    // Positioning a note that is not there fails the call, quietly for the song.
    const Float x = first->x, y = first->y;
    lua("setRenderedNotePos(1, 2, getRenderedNotes())");
    EXPECT_TRUE(failed());
    EXPECT_NE(bridge->getVar("result", "")
                  .toString()
                  .find("error! you cannot set a rendered notes position when it doesnt exist! ID: 2"),
              std::string::npos);
    testing::internal::CaptureStderr();
    EXPECT_NE(bridge->callLua("call", {rt::Dynamic("setRenderedNotePos(1, 2, 5)")}, "int").toInt(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("Modcharts"), std::string::npos);
    EXPECT_EQ(NxG::get_state(), state);
    EXPECT_EQ(first->x, x);
    EXPECT_EQ(first->y, y);

    // A marked note keeps the script's place; the note pass moves the other one.
    const Ref<Note> second = members[1];
    lua("setRenderedNotePos(123, 456, 0)");
    EXPECT_FALSE(failed());
    EXPECT_TRUE(first->modifiedByLua);
    const Float secondY = second->y;
    frames(3);
    EXPECT_EQ(first->x, 123);
    EXPECT_EQ(first->y, 456);
    EXPECT_NE(second->y, secondY);

    // Scale: pixel sizes; (0, 0) only marks the note.
    second->modifiedByLua = false;
    const Float scaleX = second->scale->x;
    lua("setRenderedNoteScale(0, 0, 1)");
    EXPECT_TRUE(second->modifiedByLua);
    EXPECT_EQ(second->scale->x, scaleX);
    lua("setRenderedNoteScale(40, 0, 1)");
    EXPECT_NEAR(second->frameWidth * second->scale->x, 40, 1e-9);
    EXPECT_EQ(second->scale->y, second->scale->x) << "aspect kept";
}

TEST_F(ModchartLibrary, CamerasPlayStateAndWindow) {
    open("camera-check");
    const Ref<NxCamera> camera = NxG::camera;
    const Ref<NxCamera> hud = state->camHUD;
    const Float scrollX = camera->scroll->x;
    lua("setCamPosition(30.9, 40)");
    EXPECT_EQ(camera->x, 30);
    EXPECT_EQ(camera->y, 40);
    EXPECT_EQ(camera->scroll->x, scrollX) << "the view's place, not the scroll";
    EXPECT_EQ(lua("getCameraX()").toFloat(), 30);
    lua("setCamPosition(0, 0)");
    lua("setCamZoom(0)");
    EXPECT_EQ(camera->zoom, NxCamera::defaultZoom);
    lua("setHudZoom(1.25)");
    EXPECT_EQ(hud->zoom, 1.25);
    lua("setHudPosition(5, 6)");
    EXPECT_EQ(lua("getHudY()").toFloat(), 6);
    lua("setHudPosition(0, 0)");
    lua("setHealth(5)");
    EXPECT_EQ(state->health, 5);
    lua("setStrumlineY(321.5)");
    EXPECT_EQ(state->strumLine->y, 321.5);

    // An angle set by a function lasts until the next frame's globals.
    startSong();
    lua("setHudAngle(15)");
    EXPECT_EQ(hud->angle, 15);
    frame();
    EXPECT_EQ(hud->angle, 0);

    // The headless window records its moves and refuses a side below 1.
    app::Window* window = app::Application::current()->mainWindow();
    ASSERT_TRUE(window);
    const size_t moves = window->moves().size();
    lua("setWindowPos(100, 50)");
    ASSERT_EQ(window->moves().size(), moves + 2);
    EXPECT_EQ(window->moves().back(), std::make_pair(100, 50));
    EXPECT_EQ(lua("getWindowX()").toFloat(), 100);
    EXPECT_EQ(lua("getWindowY()").toFloat(), 50);
    lua("resizeWindow(800, 600)");
    EXPECT_EQ(lua("getWindowWidth()").toFloat(), 800);
    lua("resizeWindow(0, 300)");
    EXPECT_EQ(lua("getWindowHeight()").toFloat(), 600);
    EXPECT_EQ(lua("getScreenWidth()").toFloat(), app::Window::HeadlessDisplayMode.width);
    EXPECT_EQ(lua("getScreenHeight()").toFloat(), app::Window::HeadlessDisplayMode.height);
}

TEST_F(ModchartLibrary, VideoAndScriptPictures) {
    open("video-check");
    GlobalVideo::video = nullptr;
    GlobalVideo::webm = nullptr;
    GlobalVideo::isWebm = false;
    // Before any video every function does nothing.
    for (const char* code : {"pauseVideo()", "resumeVideo()", "restartVideo()", "setVideoSpritePos(1, 2)",
                             "setVideoSpriteScale(2)", "getVideoSpriteX()"}) {
        lua(code);
        EXPECT_FALSE(failed()) << code;
    }
    auto video = make<CountingVideo>();
    GlobalVideo::video = video;
    lua("resumeVideo()");
    lua("pauseVideo()");
    lua("pauseVideo()");
    EXPECT_EQ(video->pauses, 1) << "pausing a paused video does nothing";
    EXPECT_EQ(video->resumes, 0) << "resuming a playing video does nothing";
    lua("resumeVideo()");
    lua("restartVideo()");
    EXPECT_EQ(video->resumes, 1);
    EXPECT_EQ(video->restarts, 1);

    // destroySprite: false for an unknown id, true on every call once made. Only the registry
    // holds the picture here: the id keeps naming it, a number id included, never a receptor.
    make<display::BitmapData>(8, 8, true, 0xff00ff00u)
        ->savePNG("assets/data/" + ownKey("video-check") + "/dot.png");
    EXPECT_EQ(lua("destroySprite('dot')").asBool(), false);
    for (const char* id : {"dot", "5"}) {
        SCOPED_TRACE(id);
        const std::string quoted = std::string("'") + id + "'";
        lua("makeSprite('dot', " + quoted + ", 0)");
        std::weak_ptr<NxSprite> dot = ModchartState::luaSprites[id];
        ASSERT_FALSE(dot.expired());
        ASSERT_GE(slotOf(*state, dot.lock()), 0);
        EXPECT_EQ(lua("destroySprite(" + quoted + ")").asBool(), true);
        EXPECT_EQ(slotOf(*state, dot.lock()), -1);
        ASSERT_FALSE(dot.expired()) << "the registry keeps the removed picture";
        EXPECT_EQ(lua("destroySprite(" + quoted + ")").asBool(), true);
        lua("setActorX(7, " + quoted + ")");
        EXPECT_EQ(dot.lock()->x, 7) << "the id still names the removed sprite";
        EXPECT_NE(PlayState::strumLineNotes->members->at(5)->x, 7);
    }
}

TEST_F(ModchartLibrary, TweensFollowTheirEaseAndCallBack) {
    // A late note keeps the song going: a song without an instrumental ends after its last note.
    open("tween-check", {{Float(60000), Int(2)}});
    frames(400); // the receptors' own entrance tweens are over
    const Ref<Character> dad = PlayState::dad;
    const Float startX = dad->x, startY = dad->y;
    const double frameS = kFrame / 1000;

    // 120 frames a second: after n frames, t = n / 120 of the duration in seconds.
    lua("tweenPos('dad', 100, 200, 1, 'done')");
    frames(60);
    EXPECT_NEAR(dad->x, startX + (100 - startX) * 0.5, 1e-6 + std::abs(100 - startX) * frameS);
    EXPECT_NEAR(dad->y, startY + (200 - startY) * 0.5, 1e-6 + std::abs(200 - startY) * frameS);
    frames(62);
    EXPECT_EQ(dad->x, 100);
    EXPECT_EQ(dad->y, 200);
    EXPECT_EQ(completions(), "dad;");

    // The play screen draws the HUD's zoom back toward 1 after every tween step (by 5 %).
    const Ref<NxCamera> hud = state->camHUD;
    const Float zoom0 = hud->zoom;
    const auto shown = [zoom0](Float t) {
        return 1 + (zoom0 + (1.2 - zoom0) * NxEase::cubeIn(t) - 1) * 0.95;
    };
    lua("tweenHudZoomIn(1.2, 0.5, 'done')");
    frames(30);
    EXPECT_NEAR(hud->zoom, shown(0.5), 0.01);
    frames(32);
    EXPECT_EQ(completions(), "dad;camera;");

    lua("tweenCameraPosOut(100, 50, 0.2, '')");
    lua("tweenPosXAngle('dad', 100.7, 30.5, 0.1)");
    frames(30);
    EXPECT_EQ(NxG::camera->x, 100);
    EXPECT_EQ(NxG::camera->y, 50);
    EXPECT_EQ(dad->x, 100);
    EXPECT_EQ(dad->angle, 30.5);
    lua("tweenAngle('dad', 30.5, 0.1)");
    frames(15);
    EXPECT_EQ(dad->angle, 30);
    EXPECT_EQ(completions(), "dad;camera;") << "no name, no call";

    // Fades go toward any alpha: circIn out, circOut in.
    const Ref<Boyfriend> bf = PlayState::boyfriend;
    bf->set_alpha(1);
    lua("tweenFadeIn('boyfriend', 0, 1)");
    frames(60);
    EXPECT_NEAR(bf->alpha, 1 - NxEase::circIn(0.5), 0.03);
    frames(62);
    EXPECT_EQ(bf->alpha, 0);
    lua("tweenFadeOut('boyfriend', 1, 1)");
    frames(60);
    EXPECT_NEAR(bf->alpha, NxEase::circOut(0.5), 0.03);
    frames(62);
    EXPECT_EQ(bf->alpha, 1);

    // A receptor by its number; its completion gets the id as passed.
    lua("tweenPos('4', 10, 20, 0.1, 'done')");
    frames(15);
    EXPECT_EQ(PlayState::strumLineNotes->members->at(4)->x, 10);
    EXPECT_EQ(completions(), "dad;camera;4;");

    // A completion after the script is closed is skipped, even with a new script open.
    lua("tweenPos('dad', 0, 0, 0.1, 'done')");
    bridge->die();
    bridge = ModchartState::createModchartState();
    PlayState::luaModchart = bridge;
    ASSERT_TRUE(bridge && ModchartState::lua);
    frames(15);
    EXPECT_EQ(dad->x, 0);
    EXPECT_EQ(completions(), "");

    // During the song the camera's angle is the global's each frame.
    startSong();
    lua("tweenCameraAngle(30, 0.5)");
    frames(10);
    EXPECT_EQ(NxG::camera->angle, 0);
}

// The Tutorial's chart and tracks under a title of the test's own: a script in the pack's own
// Tutorial folder would also run in every other test program playing the Tutorial meanwhile,
// and a fixed title's folder in every copy of this program.
TEST_F(ModchartLibrary, AModchartPlaysOverTheTutorial) {
    script(ownKey("sway-tutorial"), luaFixture("sway"));
    const Ref<display::AssetLibrary> songs = display::Assets::getLibrary("songs");
    ASSERT_TRUE(songs);
    for (const char* track : {"Inst", "Voices"})
        songs->add("assets/songs/" + ownKey("sway-tutorial") + "/" + track + ".ogg",
                   std::string("assets/songs/tutorial/") + track + ".ogg", display::AssetType::SOUND);

    handOver("tutorial", 0);
    PlayState::SONG.set("song", ownSong("Sway Tutorial"));
    PlayState::isStoryMode = false;
    testing::internal::CaptureStderr();
    state = enter();
    bridge = PlayState::luaModchart;
    ASSERT_TRUE(state && bridge);
    startSong();
    const auto& strums = *PlayState::strumLineNotes->members;
    const Float defaultX = bridge->getVar("defaultStrum5X", "float").toFloat();
    runFor(7000); // the first note spawns at 6.1 s
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("Modcharts"), std::string::npos);
    EXPECT_EQ(NxG::get_state(), state);
    ASSERT_TRUE(ModchartState::lua);
    EXPECT_NE(strums[5]->x, defaultX) << "the receptors sway";
    EXPECT_GT(bridge->getVar("faded", "float").toFloat(), 0) << "notes were faded";
    EXPECT_EQ(bridge->getVar("hudTweens", "float").toFloat(), 1) << "the HUD tween completed";
}
