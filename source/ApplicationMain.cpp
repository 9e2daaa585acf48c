#include "source/ApplicationMain.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "nexus/system/NxPreloader.h"
#include "platform/app/Application.h"
#include "platform/app/Window.h"
#include "platform/display/Event.h"
#include "platform/display/FullScreenEvent.h"
#include "platform/display/LibraryPreloader.h"
#include "platform/display/Preloader.h"
#include "platform/display/Stage.h"
#include "platform/vlc/LibVlcPlayer.h"
#include "runtime/Error.h"
#include "source/Main.h"
#include "source/ManifestResources.h"

std::function<int(app::Application&)> ApplicationMain::runLoop;

// A video's stop waits for libVLC to finish opening its file, then joins its threads; that
// usually takes a tenth of a second, but a player caught opening may hold it for seconds or
// for good. A closed window ends the process within about two seconds whatever it does.
double ApplicationMain::videoStopWaitMs = ApplicationMain::VIDEO_STOP_WAIT_MS;
std::function<void(int)> ApplicationMain::leaveWithoutTeardown;

namespace {

// No video may still play or open when the process leaves: libVLC's threads would go on
// reading the file and its tags while the exit tears down the libraries they run in. Videos
// that do not stop in time leave the process to end without its teardown.
void stopVideos(int code) {
    const double waitMs = ApplicationMain::videoStopWaitMs;
    if (vlc::LibVlcPlayer::releaseAll(waitMs)) return;
    TRACE("a video did not stop within ", waitMs / 1000, " s: the game ends without its teardown");
    std::fflush(nullptr);
    if (const std::function<void(int)> leave = ApplicationMain::leaveWithoutTeardown) leave(code);
    std::_Exit(code);
}

} // namespace

int ApplicationMain::main() {
    int code = 0;
    try {
        code = create();
    } catch (...) {
        stopVideos(-1);
        throw;
    }
    stopVideos(code);
    return code;
}

int ApplicationMain::create() {
    auto application = std::make_unique<app::Application>();
    ManifestResources::init();

    application->setMeta("build", "311");
    application->setMeta("company", "tenvar");
    application->setMeta("file", FILE);
    application->setMeta("name", NAME);
    application->setMeta("packageName", "com.tenvar.rilo");
    application->setMeta("version", "0.2.7.1");

    app::WindowAttributes attributes;
    attributes.title = NAME;
    attributes.width = 1280;
    attributes.height = 720;
    attributes.resizable = true;
    attributes.fullscreen = false;
    attributes.borderless = false;
    attributes.hidden = false;
    attributes.alwaysOnTop = false;
    attributes.maximized = false;
    attributes.minimized = false;
    attributes.allowHighDPI = false;
    attributes.colorDepth = 32;
    attributes.depth = true;
    attributes.stencil = true;
    attributes.antialiasing = 0;
    attributes.vsync = false;
    application->createWindow(attributes);
    // The window's stage, black behind everything.
    auto stage = make<display::Stage>(attributes.width, attributes.height, 0xff000000u);
    stage->attach(*application);

    auto screen = make<display::Preloader>(stage.get(), make<NxPreloader>());
    auto libraries = make<display::LibraryPreloader>(stage.get());
    WeakRef<display::Preloader> weakScreen = screen;
    libraries->onProgress.add([weakScreen](Int loaded, Int total) {
        if (auto d = weakScreen.lock()) d->update(loaded, total);
    });
    libraries->onComplete.add([weakScreen] {
        if (auto d = weakScreen.lock()) d->start();
    });
    display::Stage* windowStage = stage.get();
    screen->onComplete = [windowStage] { start(*windowStage); };
    for (const auto& library : ManifestResources::preloadLibraries)
        libraries->addLibrary(library);
    for (const auto& name : ManifestResources::preloadLibraryNames)
        libraries->addLibraryName(name);
    libraries->load();

    return runLoop ? runLoop(*application) : application->exec();
}

void ApplicationMain::start(display::Stage& stage) {
    // Whether the window was full screen when loading completed: the engine's start sets the
    // display state of its own.
    const bool fullScreen = stage.displayState != display::StageDisplayState::NORMAL;
    try {
        Main::main();
        stage.dispatchEvent(make<display::Event>(display::Event::RESIZE, false, false));
        if (fullScreen)
            stage.dispatchEvent(make<display::FullScreenEvent>(display::FullScreenEvent::FULL_SCREEN, false,
                                                               false, true, true));
    } catch (const std::exception& e) {
        // Nothing handles an error of the start: it ends the program in the "Error" box.
        TRACE("uncaught error at start: ", e.what());
        throw;
    }
}
