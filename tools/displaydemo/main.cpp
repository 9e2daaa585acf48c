// Renders the demo scene headless into a PNG: displaydemo [out.png] [tile.png]
// Run with SDL_VIDEODRIVER=offscreen where there is no display.

#include <SDL.h>

#include <cstdio>

#include "platform/display/BitmapData.h"
#include "tools/displaydemo/DemoScene.h"

int main(int argc, char** argv) {
    std::string out = argc > 1 ? argv[1] : "display-demo.png";
    std::string tile = argc > 2 ? argv[2] : TUVOLO_FIXTURES "/display/tile.png";
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_Window* window = SDL_CreateWindow("display demo", 0, 0, displaydemo::kWidth, displaydemo::kHeight,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "no GL context: %s\n", SDL_GetError());
        return 1;
    }
    int code = 0;
    try {
        auto stage = displaydemo::buildScene(tile);
        stage->saveScreenshot(out);
        stage->releaseGraphics();
        std::printf("wrote %s\n", out.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        code = 1;
    }
    // The context is left to the process exit: tearing it down makes the GL driver drop
    // bookkeeping that leak checkers then report as ours.
    (void)context;
    return code;
}
