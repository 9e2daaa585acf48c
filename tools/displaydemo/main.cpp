// Renders the demo scene headless into a PNG: displaydemo [out.png] [tile.png]
// Run with SDL_VIDEODRIVER=offscreen where there is no display.

#include <cstdio>

#include "platform/app/Application.h"
#include "platform/app/Window.h"
#include "platform/display/BitmapData.h"
#include "tools/displaydemo/DemoScene.h"

int main(int argc, char** argv) {
    std::string out = argc > 1 ? argv[1] : "display-demo.png";
    std::string tile = argc > 2 ? argv[2] : TUVOLO_FIXTURES "/display/tile.png";
    // Never deleted: tearing the GL context down at exit makes the driver drop bookkeeping
    // that the leak checker of the sanitized build would report.
    auto* application = new app::Application();
    try {
        app::WindowAttributes attributes;
        attributes.title = "display demo";
        attributes.width = displaydemo::kWidth;
        attributes.height = displaydemo::kHeight;
        attributes.hidden = true;
        application->createWindow(attributes);
        auto stage = displaydemo::buildScene(tile);
        stage->saveScreenshot(out);
        stage->releaseGraphics();
        std::printf("wrote %s\n", out.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
