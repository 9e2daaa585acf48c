#pragma once
// One GL 3.3 core context (Mesa llvmpipe under SDL_VIDEODRIVER=offscreen) for every render
// test of the process. It lives until the process exits: tearing it down makes the driver
// drop bookkeeping that the leak checker would report.

#include <SDL.h>

#include <cstdlib>

// Made current on every call: another test may have made and dropped a context of its own.
inline bool glReady() {
    static SDL_Window* window = nullptr;
    static SDL_GLContext context = nullptr;
    static bool ready = [] {
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        window = SDL_CreateWindow("render test", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        context = window ? SDL_GL_CreateContext(window) : nullptr;
        return context != nullptr;
    }();
    return ready && SDL_GL_MakeCurrent(window, context) == 0;
}
