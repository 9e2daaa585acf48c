// The game's start-up on the offscreen GL driver, driven by a headless loop: meta data, fonts,
// manifests, the loading of the libraries one per frame under the loading screen, the hand-over
// to the root display object, the exit code, and the errors that end start-up.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "nexus/input/NxInputState.h"
#include "nexus/input/keyboard/NxKey.h"
#include "nexus/input/keyboard/NxKeyboard.h"
#include "nexus/system/NxPreloader.h"
#include "platform/app/Application.h"
#include "platform/app/Headless.h"
#include "platform/app/MessageBox.h"
#include "platform/app/TerminateSignal.h"
#include "platform/app/Window.h"
#include "platform/display/Assets.h"
#include "platform/display/Event.h"
#include "platform/display/Font.h"
#include "platform/display/ProgressEvent.h"
#include "platform/display/SaveWriter.h"
#include "platform/display/SharedObject.h"
#include "platform/vlc/LibVlcPlayer.h"
#include "source/ApplicationMain.h"
#include "source/Main.h"
#include "source/ManifestResources.h"
#include "source/TitleState.h"
#include "tests/platform/display/GLContext.h"
#include "tests/source/InProcessGame.h"
#include "tests/source/ShellFixture.h"
#include "tests/support/FakeVlcBackend.h"
#include "tests/support/SdlEvents.h"
#include "tests/support/TempDir.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;
using Strings = std::vector<std::string>;

// Start-up from the build tree's asset pack, with saves in a temporary folder.
struct StartUp {
    testsupport::TempDir saves;
    rt::FatalHandler previousHandler;
    std::optional<std::string> fatal;

    StartUp() {
        display::SharedObject::dropCache();
        display::SharedObject::setStorageDirectory(saves.path());
        display::Assets::reset();
        display::Font::clearRegistry();
        previousHandler = rt::setFatalHandler([this](const std::string& message) { fatal = message; });
    }
    ~StartUp() {
        rt::setFatalHandler(previousHandler);
        ApplicationMain::runLoop = nullptr;
        ShellFixture::restoreShellStatics();
        display::Assets::reset();
    }
    static display::Stage& stage() { return *display::Lib::current()->get_stage(); }
};

// The process keeps one GL context of its own, so that the driver stays loaded when the
// game's window goes and the leak checker still knows the driver's own allocations.
bool haveWindow() {
    return glReady();
}

} // namespace

TEST(ApplicationMain, StartsTheGameUnderTheLoadingScreenAndEndsWithTheLoopsCode) {
    if (!haveWindow()) GTEST_SKIP() << "no GL window";
    StartUp startUp;
    // A library present before start-up is handed over as it is.
    display::Assets::registerLibrary("shared", display::AssetLibrary::fromManifest("manifest/shared.json"));

    Entries meta;
    std::string title;
    int width = 0, height = 0;
    Uint32 flags = 0;
    std::vector<std::pair<Float, Float>> progress;
    std::vector<size_t> progressAfterFrame;
    Strings stageEvents;
    bool preloaderShown = false, titleCreated = false;
    ApplicationMain::runLoop = [&](app::Application& application) {
        meta = application.metaEntries();
        title = application.window()->title();
        width = application.window()->width();
        height = application.window()->height();
        flags = SDL_GetWindowFlags(application.window()->sdlWindow());
        display::Stage& stage = StartUp::stage();
        EXPECT_EQ(application.frameRate(), 60) << "the stage's rate until the game sets its own";
        auto preloader = rt::cast<NxPreloader>(stage.getChildAt(stage.get_numChildren() - 1));
        preloaderShown = preloader != nullptr;
        if (preloader)
            preloader->addEventListener(display::ProgressEvent::PROGRESS, [&](display::Event& e) {
                auto& p = static_cast<display::ProgressEvent&>(e);
                progress.emplace_back(p.bytesLoaded, p.bytesTotal);
            });
        for (const char* type : {"resize", "fullScreen"})
            stage.addEventListener(type,
                                   [&stageEvents, type](display::Event&) { stageEvents.push_back(type); });

        app::Headless headless(application);
        for (int frame = 0; frame < 8; ++frame) {
            headless.runFrames(1);
            progressAfterFrame.push_back(progress.size());
        }
        EXPECT_EQ(application.frameRate(), 120);
        headless.runFrames(1);
        titleCreated = rt::cast<TitleState>(Main::instance().game->_state) != nullptr;
        application.exit(7);
        headless.runFrames(1);
        return headless.exitCode().value_or(-2);
    };
    EXPECT_EQ(testsupport::InProcessGame::main(), 7) << "the exit code is the loop's";
    EXPECT_FALSE(startUp.fatal);

    EXPECT_EQ(meta, (Entries{{"build", "311"},
                             {"company", "tenvar"},
                             {"file", "Sundae Glow Tuvolo Rilo Mod"},
                             {"name", "Sundae Glow Tuvolo' + Rilo"},
                             {"packageName", "com.tenvar.rilo"},
                             {"version", "0.2.7.1"}}));
    EXPECT_EQ(title, "Sundae Glow Tuvolo' + Rilo");
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    EXPECT_TRUE(flags & SDL_WINDOW_RESIZABLE);

    Strings fonts;
    for (const auto& font : display::Font::enumerateFonts())
        fonts.push_back(font->fontName);
    ASSERT_EQ(fonts.size(), 11u);
    for (size_t i = 0; i < ManifestResources::fonts.size(); ++i)
        EXPECT_EQ(display::Font::byId(ManifestResources::fonts[i])->fontName, fonts[i])
            << "registered in order";
    EXPECT_EQ(display::Font::byId("nexus/fonts/nexuspixel22.ttf")->fontName, "Nexus Pixel Small");
    // The dialogue box's font, as a text format names it, is the pixel font's file.
    const display::Font::Match dialogueFont = display::Font::find("Pixel Arial 11 Bold", false, false);
    ASSERT_NE(dialogueFont.font, nullptr);
    EXPECT_EQ(dialogueFont.font->fontName, "Pixel Arial 11 Bold");
    EXPECT_EQ(fonts.back(), "Pixel Arial 11 Bold");

    EXPECT_EQ(display::Assets::libraryPaths, (std::map<std::string, std::string>{
                                                 {"songs", "./manifest/songs.json"},
                                                 {"shared", "./manifest/shared.json"},
                                                 {"tutorial", "./manifest/tutorial.json"},
                                                 {"week1", "./manifest/week1.json"},
                                                 {"week4", "./manifest/week4.json"},
                                                 {"week6", "./manifest/week6.json"},
                                                 {"default", "./manifest/default.json"},
                                             }));
    ASSERT_EQ(ManifestResources::preloadLibraries.size(), 1u);
    EXPECT_EQ(ManifestResources::preloadLibraries[0], display::Assets::getLibrary("shared"));
    EXPECT_EQ(ManifestResources::preloadLibraryNames,
              (Strings{"songs", "tutorial", "week1", "week4", "week6", "default"}));

    EXPECT_TRUE(preloaderShown);
    EXPECT_EQ(progress,
              (std::vector<std::pair<Float, Float>>{{1, 7}, {2, 7}, {3, 7}, {4, 7}, {5, 7}, {6, 7}, {7, 7}}));
    for (const char* name : {"songs", "shared", "tutorial", "week1", "week4", "week6", "default"})
        EXPECT_TRUE(display::Assets::getLibrary(name)) << name;
    EXPECT_EQ(progressAfterFrame, (std::vector<size_t>{1, 2, 3, 4, 5, 6, 7, 7})) << "one library per frame";
    // The pixel notes and the limousine dancers name libraries of their own.
    for (const char* id : {"week6:assets/week6/images/weeb/pixelUI/arrows-pixels.png",
                           "week4:assets/week4/images/limo/limoDancer.png"})
        EXPECT_TRUE(display::Assets::getBitmapData(id)) << id;
    EXPECT_EQ(stageEvents, Strings{"resize"}) << "a windowed start";
    EXPECT_TRUE(titleCreated);
}

TEST(ApplicationMain, AFullScreenStartAlsoHearsFullScreen) {
    struct Case {
        display::StageDisplayState state;
        Strings events;
    } cases[] = {
        {display::StageDisplayState::NORMAL, {"resize"}},
        {display::StageDisplayState::FULL_SCREEN_INTERACTIVE, {"resize", "fullScreen"}},
    };
    for (const Case& c : cases) {
        ShellFixture shell;
        shell.stage->displayState = c.state;
        Strings events;
        for (const char* type : {"resize", "fullScreen"})
            shell.stage->addEventListener(type, [&events, type](display::Event&) { events.push_back(type); });
        ApplicationMain::start(*shell.stage);
        EXPECT_EQ(events, c.events);
        EXPECT_TRUE(Main::instance().game);
    }
}

TEST(ApplicationMain, AnErrorAtTheStartEndsStartUpInTheErrorBox) {
    if (!haveWindow()) GTEST_SKIP() << "no GL window";
    StartUp startUp;
    bool started = false;
    ApplicationMain::runLoop = [&](app::Application& application) {
        StartUp::stage().addEventListener(
            "resize", [](display::Event&) { throw rt::Error("the stage cannot resize"); });
        app::Headless headless(application);
        headless.runFrames(10);
        started = true;
        return 0;
    };
    EXPECT_EQ(rt::runGuarded([] { return testsupport::InProcessGame::main(); }), -1);
    EXPECT_FALSE(started) << "the loop never ends normally";
    ASSERT_TRUE(startUp.fatal);
    EXPECT_NE(startUp.fatal->find("the stage cannot resize"), std::string::npos) << *startUp.fatal;
}

// A video that does not stop when the game ends: a player's game ends at once with the loop's
// code, without its teardown; the game run inside a test program fails the program and says so,
// never ending it with the game's code 0 in the middle of a test, read by ctest as a pass.
TEST(ApplicationMain, AVideoThatDoesNotStopAtTheEndFailsATestProgram) {
    if (!haveWindow()) GTEST_SKIP() << "no GL window";
    // The video stops on its thread, which never gets to it: libVLC's stop caught opening.
    struct StuckStop : FakeVlcBackend {
        bool waitReleases(double) override { return false; }
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto endWithAVideoLeft = [](double videoStopWaitMs) {
        auto backend = std::make_shared<StuckStop>();
        backend->deferReleases = true;
        vlc::VlcBackend::setCurrent(backend);
        StartUp startUp;
        auto video = std::make_unique<vlc::LibVlcPlayer>(backend);
        ApplicationMain::runLoop = [](app::Application&) { return 0; };
        if (videoStopWaitMs < 0)
            ApplicationMain::main();
        else
            testsupport::InProcessGame::main(videoStopWaitMs);
        std::fprintf(stderr, "the game's main returned\n");
        std::exit(2);
    };
    EXPECT_EXIT(endWithAVideoLeft(-1), testing::ExitedWithCode(0),
                "a video did not stop within 1 s: the game ends without its teardown")
        << "a player's game ends at once";
    EXPECT_EXIT(endWithAVideoLeft(50), testing::ExitedWithCode(1),
                "left a video that did not stop within 0.05 s");
}

// A manifest a chart author broke (a comma left out, a list cut short, nested past any list)
// is skipped with one alert naming the file and the line; the other libraries load and the
// game runs on.
TEST(ApplicationMain, AManifestThatDoesNotReadIsSkippedWithOneAlert) {
    if (!haveWindow()) GTEST_SKIP() << "no GL window";
    struct Case {
        const char* manifest;
        std::function<std::string(std::string)> damage;
        const char* error;
    } cases[] = {
        {"default", [](std::string text) { return text.erase(text.find("},\n") + 1, 1); },
         "Cannot read asset manifest ./manifest/default.json: parse error at line 9, column 3"},
        {"week1", [](std::string text) { return text.substr(0, text.size() / 2); },
         "Cannot read asset manifest ./manifest/week1.json: parse error at line 2"},
        // Brackets to the size bound: refused at the depth bound, before a value is built for
        // each (seconds and hundreds of megabytes at the start).
        {"week4", [](const std::string&) { return std::string((size_t{8} << 20) - 1, '['); },
         "Cannot read asset manifest ./manifest/week4.json: nesting deeper than 512 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manifest);
        StartUp startUp;
        testsupport::TempDir tree;
        const std::filesystem::path build = std::filesystem::current_path();
        std::filesystem::create_directory_symlink(build / "assets", tree.path() / "assets");
        std::filesystem::create_directory_symlink(build / "nexus", tree.path() / "nexus");
        std::filesystem::create_directory(tree.path() / "manifest");
        for (const auto& entry : std::filesystem::directory_iterator(build / "manifest")) {
            const std::string text = testsupport::slurp(entry.path());
            std::ofstream(tree.path() / "manifest" / entry.path().filename(), std::ios::binary)
                << (entry.path().stem() == c.manifest ? c.damage(text) : text);
        }
        std::filesystem::current_path(tree.path());

        bool running = false;
        std::string alerts;
        ApplicationMain::runLoop = [&](app::Application& application) {
            app::Headless headless(application);
            testing::internal::CaptureStderr();
            headless.runFrames(8);
            alerts = testing::internal::GetCapturedStderr();
            headless.runFrames(60);
            running = Main::instance().game && rt::cast<TitleState>(Main::instance().game->_state) != nullptr;
            application.exit(0);
            headless.runFrames(1);
            return headless.exitCode().value_or(-2);
        };
        const int code = rt::runGuarded([] { return testsupport::InProcessGame::main(); });
        std::filesystem::current_path(build);
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(startUp.fatal) << startUp.fatal.value_or("");
        EXPECT_TRUE(running);
        const std::string caption = std::string("Asset library skipped (") + c.manifest + "): ";
        EXPECT_EQ(alerts.find(caption), alerts.rfind(caption)) << "one alert: " << alerts;
        EXPECT_NE(alerts.find(caption), std::string::npos) << alerts;
        EXPECT_NE(alerts.find(c.error), std::string::npos) << alerts;
        EXPECT_FALSE(display::Assets::getLibrary(c.manifest));
        EXPECT_TRUE(display::Assets::getLibrary("shared"));
    }
}

// A volume key released as a close comes (its press taken by a step before, the whole tap with
// the close, or the whole tap a frame before it, that frame showing the press and the release
// still to show) acts before the close in the game's own loop, and the save the close waits for
// holds the new volume; for a window's close request and a terminate signal alike. The events
// pushed in one frame reach the loop in one turn.
TEST(ApplicationMain, AVolumeKeyReleasedAsTheCloseComesIsInTheSaveAfterIt) {
    if (!haveWindow()) GTEST_SKIP() << "no GL window";
    enum class Tap {
        PressBefore,  // the press taken by a step before the release and the close
        WithClose,    // down, up and the close in one turn
        AFrameBefore, // down and up in one turn, the close in the next
    };
    struct Case {
        const char* name;
        Tap tap;
        bool signal; // else the window's close request
    };
    const Case cases[] = {
        {"a release, then the window's close request", Tap::PressBefore, false},
        {"a tap, then the window's close request", Tap::WithClose, false},
        {"a tap, a frame, then the window's close request", Tap::AFrameBefore, false},
        {"a release, then a terminate signal", Tap::PressBefore, true},
        {"a tap, then a terminate signal", Tap::WithClose, true},
        {"a tap, a frame, then a terminate signal", Tap::AFrameBefore, true},
    };
    const auto pushMinus = [](Uint32 type) { testsupport::pushKey(type, SDLK_MINUS, SDL_SCANCODE_MINUS); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartUp startUp;
        enum { Starting, Pressed, Tapped, Closed } step = Starting;
        int frames = 0;
        ApplicationMain::runLoop = [&](app::Application& application) {
            StartUp::stage().addEventListener(display::Event::ENTER_FRAME, [&](display::Event&) {
                // Bounded: a title that never comes, or a press never taken, fails.
                if (++frames == 6000) application.exit(2);
                Main* main = Main::find();
                const auto close = [&] {
                    if (c.signal) {
                        app::TerminateSignals::request();
                    } else {
                        SDL_Event e{};
                        e.type = SDL_WINDOWEVENT;
                        e.window.event = SDL_WINDOWEVENT_CLOSE;
                        SDL_PushEvent(&e);
                    }
                    step = Closed;
                };
                if (step == Starting && main && main->game && rt::cast<TitleState>(main->game->_state) &&
                    NxG::save && NxG::keys) {
                    pushMinus(SDL_KEYDOWN);
                    step = Pressed;
                    if (c.tap == Tap::PressBefore) return;
                    pushMinus(SDL_KEYUP);
                    if (c.tap == Tap::WithClose) return close();
                    // One step a frame, as in a song or a loaded menu: the next frame shows the
                    // press alone.
                    NxG::fixedTimestep = false;
                    step = Tapped;
                    return;
                }
                if (step == Tapped) return close();
                if (step != Pressed || !NxG::keys->checkStatus(NxKey::MINUS, NxInputState::PRESSED)) return;
                pushMinus(SDL_KEYUP);
                close();
            });
            return application.exec();
        };
        EXPECT_EQ(testsupport::InProcessGame::main(), 0);
        EXPECT_EQ(step, Closed);
        EXPECT_FALSE(startUp.fatal) << startUp.fatal.value_or("");

        display::SharedObject::dropCache(); // read as the next start reads it
        const rt::Dynamic volume = display::SharedObject::getLocal("tuvolo", "corvane")->data.get("volume");
        EXPECT_TRUE(volume.isNumber()) << "no volume in the save";
        EXPECT_DOUBLE_EQ(volume.isNumber() ? volume.toFloat() : -1, 0.9);
    }
}

// A close ends the process within the close's limit, counted from the request, whatever the
// game's thread does after it (here it is held for good: a frame the machine's load holds, a
// call that does not return, the frame the loop runs after the close for a press taken before
// it), with the request's code and without the teardown; an alert box
// the close brought holds the count while it is up, so that the player can read it.
TEST(ApplicationMain, ACloseEndsTheProcessWhateverTheGameThreadDoesAfterIt) {
    if (!haveWindow()) GTEST_SKIP() << "no GL window";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::function<void(app::Application&)> close;
        int code;
    };
    const Case cases[] = {
        {"the close button", [](app::Application& application) { application.exit(0); }, 0},
        {"the game's own end with an error's code",
         [](app::Application& application) { application.exit(3); }, 3},
        {"SIGTERM", [](app::Application&) { raise(SIGTERM); }, 0},
        {"SIGINT", [](app::Application&) { raise(SIGINT); }, 0},
        {"an alert after the close button",
         [](app::Application& application) {
             application.exit(0);
             // Up for ten times the limit: a count it does not hold ends the process meanwhile.
             app::setBoxShower([](const std::string&, const std::string&, SDL_Window*) {
                 std::this_thread::sleep_for(std::chrono::seconds(2));
                 return 0;
             });
             app::showMessageBox("Save not written", "The save could not be written.");
             std::fprintf(stderr, "THE ALERT CLOSED\n");
         },
         0},
        {"the frame the close button runs for a press before it",
         [](app::Application& application) {
             struct HeldFrame : app::EventSink {
                 void onFrame() override {
                     std::fprintf(stderr, "THE FRAME AFTER THE CLOSE RAN\n");
                     std::this_thread::sleep_for(std::chrono::seconds(60));
                 }
             };
             static HeldFrame held;
             application.setEventSink(&held);
             testsupport::pushKey(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN);
             testsupport::pushQuit();
             application.exec();
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto closeAndHold = [&c] {
            StartUp startUp;
            // As in a game's process: the GL context this program keeps let SDL take the
            // signals over, which the game's application takes only where no one has.
            std::signal(SIGTERM, SIG_DFL);
            std::signal(SIGINT, SIG_DFL);
            ApplicationMain::closeLimitMs = 200;
            ApplicationMain::runLoop = [&c](app::Application& application) {
                c.close(application);
                // Held: never back to the loop. Bounded, so that a close that is not ended fails.
                std::this_thread::sleep_for(std::chrono::seconds(60));
                std::fprintf(stderr, "the game's thread was held a minute after the close\n");
                std::exit(9);
                return 0;
            };
            ApplicationMain::main();
            std::exit(8);
        };
        const std::string said =
            std::string(std::strstr(c.name, "alert")   ? "THE ALERT CLOSED(.|\n)*"
                        : std::strstr(c.name, "frame") ? "THE FRAME AFTER THE CLOSE RAN(.|\n)*"
                                                       : "") +
            "the game did not end within 0.2 s of the close: it ends without its teardown";
        EXPECT_EXIT(closeAndHold(), testing::ExitedWithCode(c.code), said);
    }
}

// A close hands the save's last change to the save writer's thread and the window goes: the
// process waits for the writes until shortly before the close's limit, then ends with the
// close's code whether or not the disk has let them go (a write cut there leaves the old save
// whole and its temporary for the next start to clear).
TEST(ApplicationMain, ACloseWaitsForTheSavesWritesWithinItsLimit) {
    if (!haveWindow()) GTEST_SKIP() << "no GL window";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        bool heldForGood; // else the disk lets the write go once the close has come
        double limitMs;
        std::string said;
    };
    const Case cases[] = {
        {"a disk that holds the write until the close", false, testsupport::InProcessGame::kHangMs,
         "WRITTEN volume 0.25"},
        {"a disk that holds it for good", true, 400,
         "the saves were not all written by the close's limit|the game did not end within 0.4 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto closeWithAWriteHeld = [&c] {
            StartUp startUp;
            std::signal(SIGTERM, SIG_DFL);
            std::signal(SIGINT, SIG_DFL);
            ApplicationMain::closeLimitMs = c.limitMs;
            display::SaveWriter::instance().setDisk([&c](const std::filesystem::path& file,
                                                         const rt::SerialText& text,
                                                         const display::SaveWriter::How& how) {
                // Bounded, so that a close that waits for good fails.
                for (int i = 0; i < 6000 && (c.heldForGood || !app::Application::closeRequest()); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                const std::error_code ec = display::SaveWriter::writeToDisk(file, text, how);
                if (!ec && text.joined().find("y6:volumed0.25") != std::string::npos)
                    std::fprintf(stderr, "WRITTEN volume 0.25\n");
                return ec;
            });
            ApplicationMain::runLoop = [](app::Application& application) {
                const auto save = display::SharedObject::getLocal("tuvolo", "corvane");
                save->data.set("volume", 0.25);
                save->flush();
                application.exit(0);
                return application.exec();
            };
            ApplicationMain::run();
        };
        EXPECT_EXIT(closeWithAWriteHeld(), testing::ExitedWithCode(0),
                    c.heldForGood
                        ? testing::Matcher<const std::string&>(testing::AllOf(
                              testing::ContainsRegex(c.said), testing::Not(testing::HasSubstr("WRITTEN"))))
                        : testing::Matcher<const std::string&>(testing::HasSubstr(c.said)));
    }
}

namespace {

// Stand-ins of what the exit would tear down after the game: a static whose destructor takes
// long (a store of sounds freed one by one, a large save freed), and a library's finalizer that
// waits for a thread still inside the library (the title's version check in its TLS library).
std::mutex* insideTheLibrary = nullptr;

struct SlowTeardown {
    ~SlowTeardown() {
        std::fprintf(stderr, "STATIC TEARDOWN RAN\n");
        std::this_thread::sleep_for(std::chrono::seconds(30));
    }
};

void standInsOfTheExitsTeardown() {
    static SlowTeardown slow;
    insideTheLibrary = new std::mutex();
    std::promise<void> inside;
    std::thread([&inside] {
        insideTheLibrary->lock();
        inside.set_value();
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }).detach();
    inside.get_future().wait();
    std::atexit([] {
        std::fprintf(stderr, "LIBRARY FINALIZER RAN\n");
        insideTheLibrary->lock();
    });
    // Only a hang reaches this: an exit stuck in the stand-ins ends here.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(90));
        std::fprintf(stderr, "STILL RUNNING 90 s LATER\n");
        _exit(99);
    }).detach();
}

} // namespace

// Once the game has run, the process ends with its code without what the exit would tear down
// (static destructors, the libraries' finalizers): nothing bounds those, and the saves are
// written by then. A terminate signal that comes while the game ends, its application gone,
// is a request as the first one was, never an end by the signal's default.
TEST(ApplicationMain, TheProcessEndsAfterTheGameWithoutTheExitsTeardown) {
    if (!haveWindow()) GTEST_SKIP() << "no GL window";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A video whose stop, after the application is gone, meets a second SIGTERM.
    struct SignalledStop : FakeVlcBackend {
        bool waitReleases(double) override {
            raise(SIGTERM);
            std::fprintf(stderr, "A SECOND SIGTERM WHILE THE VIDEOS STOPPED\n");
            return true;
        }
    };
    struct Case {
        const char* name;
        std::function<void(app::Application&)> close;
        bool videoLeft;
        int code;
        const char* said;
    };
    const Case cases[] = {
        {"the close button", [](app::Application& application) { application.exit(0); }, false, 0, "INSIDE"},
        {"the game's own end with an error's code",
         [](app::Application& application) { application.exit(3); }, false, 3, "INSIDE"},
        {"SIGTERM, and another while the videos stop", [](app::Application&) { raise(SIGTERM); }, true, 0,
         "A SECOND SIGTERM WHILE THE VIDEOS STOPPED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto runTheGame = [&c] {
            StartUp startUp;
            // As in a game's process: the GL context this program keeps let SDL take the
            // signals over.
            std::signal(SIGTERM, SIG_DFL);
            std::signal(SIGINT, SIG_DFL);
            std::shared_ptr<SignalledStop> backend;
            std::unique_ptr<vlc::LibVlcPlayer> video;
            if (c.videoLeft) {
                backend = std::make_shared<SignalledStop>();
                backend->deferReleases = true;
                vlc::VlcBackend::setCurrent(backend);
                video = std::make_unique<vlc::LibVlcPlayer>(backend);
            }
            // The process ends by the entry's own way, not by the close's watch.
            ApplicationMain::closeLimitMs = testsupport::InProcessGame::kHangMs;
            ApplicationMain::runLoop = [&c](app::Application& application) {
                c.close(application);
                return application.exec();
            };
            standInsOfTheExitsTeardown();
            std::fprintf(stderr, "INSIDE THE LIBRARY\n");
            ApplicationMain::run();
        };
        EXPECT_EXIT(runTheGame(), testing::ExitedWithCode(c.code),
                    testing::AllOf(testing::HasSubstr(c.said),
                                   testing::Not(testing::HasSubstr("TEARDOWN RAN")),
                                   testing::Not(testing::HasSubstr("FINALIZER RAN")),
                                   testing::Not(testing::HasSubstr("STILL RUNNING"))));
    }
}
