// Every screen as a player sees it: the game run from its entry on the injected clock, each
// screen opened as the menus open it, run for a fixed time, rendered once on the software GL
// driver and compared with its golden image in tests/fixtures/screens/ (TUVOLO_UPDATE_GOLDEN=1
// writes them). The last test lays the goldens out on one contact sheet beside the pack's
// preview, screens-preview.png in the build tree, for review.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "nexus/NxG.h"
#include "nexus/math/NxRandom.h"
#include "nexus/system/debug/NxDebugger.h"
#include "nexus/system/debug/Tooltip.h"
#include "nexus/system/debug/completion/CompletionList.h"
#include "nexus/system/debug/interaction/Interaction.h"
#include "nexus/system/debug/watch/Tracker.h"
#include "nexus/system/frontEnds/DebuggerFrontEnd.h"
#include "nexus/util/NxSave.h"
#include "platform/display/Assets.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Lib.h"
#include "platform/display/Stage.h"
#include "source/ChartingState.h"
#include "source/Conductor.h"
#include "source/EndingState.h"
#include "source/FreeplayState.h"
#include "source/GameplayCustomizeState.h"
#include "source/Highscore.h"
#include "source/KeyBindMenu.h"
#include "source/LoadReplayState.h"
#include "source/MainMenuState.h"
#include "source/OptionsMenu.h"
#include "source/PlayState.h"
#include "source/RiloOptions.h"
#include "source/Song.h"
#include "source/StoryMenuState.h"
#include "tests/source/TitleFixture.h"
#include "tests/support/FakeVlcBackend.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/TempDir.h"
#include "tests/support/VideoPicture.h"

namespace {

// Every golden, in the order of the contact sheet.
const char* const kScreens[] = {"title",
                                "main_menu",
                                "story_menu",
                                "freeplay",
                                "freeplay_marked",
                                "freeplay_added",
                                "freeplay_added_below",
                                "settings",
                                "options",
                                "key_binds",
                                "hud_placement",
                                "credits",
                                "play",
                                "pause",
                                "play_stage_opponent",
                                "play_stage_player",
                                "play_expo_opponent",
                                "play_expo_player",
                                "play_expo_two_opponent",
                                "play_expo_two_player",
                                "play_expo_spotlight",
                                "play_endless_opponent",
                                "play_endless_player",
                                "play_concert_opponent",
                                "play_concert_player",
                                "play_expo_opening_downscroll",
                                "play_expo_opponent_downscroll",
                                "play_concert_opening",
                                "game_over",
                                "game_over_pixel",
                                "game_over_rilo",
                                "dialogue",
                                "chart_editor",
                                "chart_editor_section",
                                "replay_menu",
                                "debugger"};

class Screens : public TitleRun {
protected:
    static constexpr int kDown = 40;
    // Runs frames for ms of the injected clock, then renders the stage and compares it.
    void shoot(const std::string& name, double ms) {
        until(now() + ms);
        display::Stage* stage = display::Lib::current()->get_stage();
        ASSERT_NE(stage, nullptr);
        auto shot = stage->renderToBitmapData();
        ASSERT_TRUE(shot);
        // A whole screen of scaled, blended and antialiased art: a little more leeway than the
        // small render tests, still far below a misplaced or missing sprite.
        expectMatchesGolden(*shot, "screens/" + name + ".png", 6, 4);
    }
    // A left click at a point of the screen: down in one frame, up in the next.
    void click(double x, double y) {
        headless->mouseMove(headless->nextFrameTime(), x, y);
        headless->mouseDown(headless->nextFrameTime(), app::MouseButton::Left, x, y);
        frame();
        headless->mouseUp(headless->nextFrameTime(), app::MouseButton::Left, x, y);
        frame();
    }
    // Switches to the screen with the random generator at a fixed seed.
    template <class S> Ref<S> open(Ref<S> screen) {
        NxG::random->set_initialSeed(1);
        NxG::switchState(screen);
        until(now() + 20, [&] { return state() == screen; });
        return screen;
    }
};

} // namespace

TEST_F(Screens, Title) {
    run([&] {
        until(now() + 2500); // the intro's scene exists after its first second
        press(kEnter);       // skips the intro; the flash fades in four seconds
        shoot("title", 4500);
    });
}

TEST_F(Screens, Menus) {
    run([&] {
        open(make<MainMenuState>());
        shoot("main_menu", 1500);
        open(make<StoryMenuState>());
        shoot("story_menu", 1000);
        open(make<FreeplayState>());
        shoot("freeplay", 1000);
        for (int row = 0; row < 5; ++row) { // down to "Veggie", whose row carries the marker
            press(kDown);
            until(now() + 100);
        }
        shoot("freeplay_marked", 1000);
        open(make<RiloOptions>());
        shoot("settings", 1000);
        open(make<OptionsMenu>());
        shoot("options", 1000);
        auto options = open(make<OptionsMenu>());
        options->openSubState(make<KeyBindMenu>());
        shoot("key_binds", 1000);
        open(make<GameplayCustomizeState>());
        shoot("hud_placement", 1000);
    });
}

// Free play with a song an author added before the built-in ones: the added song highlighted
// shows its score saved under the title with dashes and no picture, the built-in song below it
// its own picture.
TEST_F(Screens, FreeplayWithAnAddedSong) {
    testsupport::TempDir list;
    const std::filesystem::path file = list.path() / "freeplaySonglist.txt";
    std::ofstream(file) << "Tutorial:gf:0\nPaper Kite:gf:0\n";
    run([&] {
        display::Assets::getLibrary("default")->add("assets/data/freeplaySonglist.txt", file.string(),
                                                    display::AssetType::TEXT);
        Highscore::setScore("Paper-Kite", 8450);
        open(make<FreeplayState>());
        press(kDown); // the added song: its score, and no picture
        shoot("freeplay_added", 1000);
        press(kDown); // "Vude", below it: its own picture
        shoot("freeplay_added_below", 1000);
    });
}

// The credits roll is a video that libVLC decodes on its own threads in real time, dropping
// pictures that come late: the screen is handed the video's first picture, decoded here, as
// libVLC hands it over, and shot once the fade-in is over. libVLC's own playing of the pack's
// videos is tested in VlcPlaybackTest.
TEST_F(Screens, CreditsShowTheVideosFirstPicture) {
    const testsupport::VideoPicture first =
        testsupport::decodeVideoPicture(std::string(TUVOLO_BUILD_DIR) + "/assets/videos/creditsend.mp4", 0);
    ASSERT_TRUE(first.error.empty()) << first.error;
    ASSERT_EQ(first.pts, 0) << "the first picture decoded is not the first shown";
    FakeVlcGuard fake;
    fake->duration = fake->playerLength = 8000;
    run([&] {
        open(make<EndingState>());
        fake->event(vlc::PlayerEvent::Playing);
        ASSERT_TRUE(fake->frame(
            static_cast<unsigned>(first.width), static_cast<unsigned>(first.height),
            [&](unsigned x, unsigned y) { return first.at(static_cast<int>(x), static_cast<int>(y)); }));
        shoot("credits", 1000);
    });
}

namespace {

// The play screen of a song on hard from free play, as the menu leaves it.
Ref<PlayState> playSong(const std::string& song, Int week) {
    PlayState::SONG = Song::loadFromJson(song + "-hard", song);
    PlayState::isStoryMode = false;
    PlayState::storyDifficulty = 2;
    PlayState::storyWeek = week;
    return make<PlayState>();
}

Ref<PlayState> playVude(Screens&) {
    return playSong("vude", 1);
}

} // namespace

TEST_F(Screens, Play) {
    run([&] {
        auto play = open(playVude(*this));
        shoot("play", 6000); // the countdown is over and the first notes are near the receptors
        press(kEnter);
        shoot("pause", 1200);
    });
}

// Each stage in either singer's sections, with the camera at rest on the singer:
// both singers whole and below the receptor row, and no layer's edge in view. Every chart opens
// with eight of the opponent's sections and then four of the player's; each shot is taken near
// the end of the run, as the later ones come up.
TEST_F(Screens, PlayInEitherSingersSections) {
    struct Variant {
        const char* song;
        Int week;
        const char* stage;
    };
    const Variant variants[] = {{"tutorial", 0, "stage"},
                                {"vude", 1, "expo"},
                                {"voca", 1, "expo_two"},
                                {"endless", 1, "endless"},
                                {"veggie", 2, "concert"}};
    const struct {
        int sectionsBefore; // sections played before the shot's run ends
        const char* who;
    } turns[] = {{8, "opponent"}, {12, "player"}};
    run([&] {
        NxG::save->data.set("botplay", true); // a player who misses every note would not get that far
        // The rating and combo pop-ups fly off at random speeds: they are placed off the screen.
        NxG::save->data.set("changedHit", true);
        NxG::save->data.set("changedHitX", -4000);
        NxG::save->data.set("changedHitY", -4000);
        for (const Variant& v : variants) {
            SCOPED_TRACE(v.song);
            auto play = open(playSong(v.song, v.week));
            const double section = 4 * 60000 / PlayState::SONG.get("bpm").toFloat();
            for (const auto& turn : turns) {
                const double at = turn.sectionsBefore * section - section / 8;
                until(now() + 120000, [&] { return Conductor::songPosition >= at; });
                ASSERT_GE(Conductor::songPosition, at)
                    << "the song did not reach the " << turn.who << "'s run";
                // How fast the camera eases depends on the frame rate the counter measures in real
                // time: it is put where it comes to rest, so that the shot does not depend on that.
                PlayState::focusCamera(play->camGame, play->camFollow);
                shoot(std::string("play_") + v.stage + "_" + turn.who, 0);
            }
        }
        NxG::save->data.set("botplay", false);
        NxG::save->data.set("changedHit", false);
        NxG::save->data.set("changedHitX", -1);
        NxG::save->data.set("changedHitY", -1);
    });
}

// The view the play opens on, before the first section turns the camera, and the opponent's
// view once it has turned: the expo stage with the notes coming up from the bottom, and the
// concert stage with the bar at the bottom. Both singers stand whole between the receptor row
// and the health bar with its icons.
TEST_F(Screens, PlayOpeningAndDownscroll) {
    struct Variant {
        const char* song;
        Int week;
        bool downscroll;
        double ms; // 150: the countdown's first beat, a beat before the first section turns
        const char* shot;
    };
    run([&] {
        for (const Variant& v : {Variant{"vude", 1, true, 150, "play_expo_opening_downscroll"},
                                 Variant{"vude", 1, true, 1500, "play_expo_opponent_downscroll"},
                                 Variant{"veggie", 2, false, 150, "play_concert_opening"}}) {
            SCOPED_TRACE(v.shot);
            NxG::save->data.set("downscroll", v.downscroll);
            auto play = open(playSong(v.song, v.week));
            until(now() + v.ms);
            PlayState::focusCamera(play->camGame, play->camFollow); // where the camera comes to rest
            shoot(v.shot, 0);
        }
        NxG::save->data.set("downscroll", false);
    });
}

// Zuvovidur's spotlight: the stage goes dark around the lead while the camera is zoomed in on
// him. The dark layer covers the whole view at that zoom, with no lit strip at any edge.
TEST_F(Screens, PlaySpotlight) {
    run([&] {
        auto play = open(playSong("zuvovidur", 1));
        until(now() + 6000); // the song's card has gone
        // The song's beats 198 and 200 bring the dark layer and the zoom; they are played here
        // without the minutes of song before them.
        for (const Int beat : {198, 200}) {
            play->curBeat = beat;
            play->beatSongEffects();
            until(now() + 400);
        }
        PlayState::focusCamera(play->camGame, play->camFollow);
        shoot("play_expo_spotlight", 0);
    });
}

TEST_F(Screens, GameOver) {
    struct Variant {
        const char *player, *shot;
    };
    run([&] {
        for (const Variant& v : {Variant{"bf", "game_over"}, Variant{"bf-pixel", "game_over_pixel"},
                                 Variant{"rilo", "game_over_rilo"}}) {
            SCOPED_TRACE(v.player);
            auto play = open(playVude(*this));
            until(now() + 1000);
            PlayState::SONG.set("player1", v.player);
            play->gameOver();
            shoot(v.shot, 3000);
        }
    });
}

TEST_F(Screens, DialogueAndChartEditor) {
    run([&] {
        // Only the school songs open with a dialogue box: the story's play of the Vude chart under
        // the name "Rival" shows it, with that song's lines, once the black cover has faded.
        PlayState::SONG = Song::loadFromJson("vude-hard", "vude");
        PlayState::SONG.set("song", "Rival");
        PlayState::isStoryMode = true;
        PlayState::storyDifficulty = 2;
        PlayState::storyWeek = 1;
        open(make<PlayState>());
        shoot("dialogue", 5000);
        PlayState::isStoryMode = false;
        PlayState::SONG = Song::loadFromJson("vude-hard", "vude");
        open(make<ChartingState>());
        shoot("chart_editor", 1000);
        // The Section page with its section's camera box unticked, as the chart has it, and
        // the other box ticked by a click: the two states side by side.
        click(866, 31);
        click(695, 386);
        headless->mouseMove(headless->nextFrameTime(), 1100, 300); // off the boxes
        shoot("chart_editor_section", 200);
    });
}

// No menu leads to the replay menu: it is made here, over three replays.
// It lists the replays folder under the working directory, so for its opening the working
// directory is a copy of the files it shows, with the replays of the fixture.
TEST_F(Screens, ReplayMenu) {
    namespace fs = std::filesystem;
    testsupport::TempDir tree;
    const fs::path pack = fs::current_path();
    for (const char* file : {"assets/images/menuDesat.png", "assets/images/alphabet.png",
                             "assets/images/alphabet.xml", "assets/sounds/scrollMenu.ogg"}) {
        fs::create_directories((tree.path() / file).parent_path());
        fs::copy_file(pack / file, tree.path() / file);
    }
    fs::create_directories(tree.path() / "assets/replays");
    for (const auto& replay : fs::directory_iterator(fs::path(TUVOLO_FIXTURES) / "screens/replays"))
        fs::copy_file(replay.path(), tree.path() / "assets/replays" / replay.path().filename());
    struct InTree {
        explicit InTree(const fs::path& tree) { fs::current_path(tree); }
        ~InTree() { fs::current_path(previous); }
        fs::path previous = fs::current_path();
    };
    run([&] {
        {
            InTree menuOpening(tree.path());
            open(make<LoadReplayState>());
        }
        press(kDown); // from the outdated replay to the next
        shoot("replay_menu", 1000);
    });
}

// Nothing in the game opens the engine's debugger: it is built here as a developer builds it,
// over the main menu: the tools window with the mover picked by a click on its button (the
// others dimmed, its tooltip at the pointer), a watch and a tracker window, and a completion
// list over a few names.
TEST_F(Screens, Debugger) {
    run([&] {
        open(make<MainMenuState>());
        until(now() + 1500);
        auto overlay = make<NxDebugger>();
        display::Lib::current()->addChild(overlay);
        Tooltip::set_container(overlay);
        auto tools = make<Interaction>(overlay);
        overlay->addChild(tools);
        auto stageArea = make<display::Rectangle>(0, 0, 1280, 720);
        auto watch = make<Watch>("Watch", nullptr, 260, 140, true, stageArea, true);
        watch->reposition(1010, 100);
        overlay->addChild(watch);
        auto tracker = make<Tracker>("Tracker: gf", nullptr, 260, 180, true, stageArea, true);
        tracker->reposition(1010, 260);
        overlay->addChild(tracker);
        auto completion = make<CompletionList>(5);
        completion->originalItems =
            std::vector<std::string>{"acceleration",    "alive",     "alpha",        "angle",
                                     "angularVelocity", "animation", "antialiasing", "active"};
        completion->set_filter(std::string("a"));
        completion->set_x(70);
        completion->set_y(180);
        completion->set_visible(true);
        overlay->addChild(completion);
        NxG::debugger->visible = true;
        NxG::debugger->visibilityChanged->dispatch();
        until(now() + 100); // the windows find their stage
        // The mover's button: the tools window at (2, 100), its second button at (35, 20).
        const double x = 2 + 35 + 5, y = 100 + 20 + 5;
        headless->mouseMove(headless->nextFrameTime(), x, y);
        frame();
        headless->mouseDown(headless->nextFrameTime(), app::MouseButton::Left, x, y);
        frame();
        headless->mouseUp(headless->nextFrameTime(), app::MouseButton::Left, x, y);
        shoot("debugger", 500);

        NxG::debugger->visible = false;
        NxG::debugger->visibilityChanged->dispatch();
        for (const Ref<Window>& window : std::initializer_list<Ref<Window>>{tools, watch, tracker})
            window->destroy();
        display::Lib::current()->removeChild(overlay);
        Tooltip::_tooltips.clear();
        Tooltip::set_container(nullptr);
    });
}

// The goldens at a quarter of their size, four to a row in the order above, for a look at all
// screens at once.
TEST(ScreensSheet, EveryScreenHasAGoldenOnTheContactSheet) {
    constexpr Int kScale = 4, kColumns = 4, kGap = 8, kCellW = 1280 / kScale, kCellH = 720 / kScale;
    const Int count = Int(std::size(kScreens)), rows = (count + kColumns - 1) / kColumns;
    auto sheet = make<display::BitmapData>(kColumns * (kCellW + kGap) + kGap, rows * (kCellH + kGap) + kGap,
                                           false, 0xFF202020u);
    for (Int i = 0; i < count; ++i) {
        const std::filesystem::path golden =
            std::filesystem::path(TUVOLO_FIXTURES) / "screens" / (std::string(kScreens[i]) + ".png");
        auto shot = display::BitmapData::fromPNGFile(golden.string());
        ASSERT_TRUE(shot) << golden;
        ASSERT_EQ(shot->width, 1280);
        ASSERT_EQ(shot->height, 720);
        const Int left = kGap + (i % kColumns) * (kCellW + kGap),
                  top = kGap + (i / kColumns) * (kCellH + kGap);
        for (Int y = 0; y < kCellH; ++y)
            for (Int x = 0; x < kCellW; ++x) {
                uint32_t sum[3] = {0, 0, 0};
                for (Int dy = 0; dy < kScale; ++dy)
                    for (Int dx = 0; dx < kScale; ++dx) {
                        const uint32_t p = shot->getPixel32(x * kScale + dx, y * kScale + dy);
                        for (int c = 0; c < 3; ++c)
                            sum[c] += (p >> (8 * c)) & 255;
                    }
                uint32_t mean = 0xFF000000u;
                for (int c = 0; c < 3; ++c)
                    mean |= (sum[c] / (kScale * kScale)) << (8 * c);
                sheet->setPixel32(left + x, top + y, mean);
            }
    }
    const std::filesystem::path out = std::filesystem::path(TUVOLO_BUILD_DIR) / "screens-preview.png";
    sheet->savePNG(out.string());
    EXPECT_TRUE(std::filesystem::exists(out));
}
