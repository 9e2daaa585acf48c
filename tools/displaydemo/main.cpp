// The demo scene of the display framework.
//   displaydemo [out.png] [tile.png]   renders it headless into a PNG
//   displaydemo --window [tile.png]    shows it in a window until the window is closed
// Run with SDL_VIDEODRIVER=offscreen where there is no display.

#include <cstdio>
#include <string>

#include "platform/app/Application.h"
#include "platform/app/MessageBox.h"
#include "platform/app/Window.h"
#include "platform/display/BitmapData.h"
#include "runtime/Error.h"
#include "tools/displaydemo/DemoScene.h"

int main(int argc, char** argv) {
    const bool windowed = argc > 1 && std::string(argv[1]) == "--window";
    std::string out = argc > 1 && !windowed ? argv[1] : "display-demo.png";
    std::string tile = argc > 2 ? argv[2] : TUVOLO_FIXTURES "/display/tile.png";
    app::installFatalHandler();
    // Never deleted: tearing the GL context down at exit makes the driver drop bookkeeping
    // that the leak checker of the sanitized build would report.
    auto* application = new app::Application();
    return rt::runGuarded([&] {
        app::WindowAttributes attributes;
        attributes.title = "tuvolo display demo";
        attributes.width = displaydemo::kWidth;
        attributes.height = displaydemo::kHeight;
        attributes.hidden = !windowed;
        application->createWindow(attributes);
        auto stage = displaydemo::buildScene(tile);
        if (windowed) {
            stage->attach(*application);
            return application->exec();
        }
        stage->saveScreenshot(out);
        stage->releaseGraphics();
        std::printf("wrote %s\n", out.c_str());
        return 0;
    });
}
