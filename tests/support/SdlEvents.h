#pragma once
// Events pushed onto SDL's queue as the system would send them, for the tests that drive the
// application's own loop.

#include <SDL.h>

namespace testsupport {

// A key going down (SDL_KEYDOWN) or up (SDL_KEYUP).
inline void pushKey(Uint32 type, SDL_Keycode key, SDL_Scancode scancode) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = scancode;
    SDL_PushEvent(&e);
}

inline void pushQuit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

} // namespace testsupport
