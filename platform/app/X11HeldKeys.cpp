/*
 * Works out which known keys are down as the focus arrives, and reports releases that SDL keeps to
 * itself. see() pairs events by their order: an X key event sets rawKey_, the SDL key event right
 * after it fills that keycode's entry in keys_, and anything in between breaks the pair.
 * heldAtFocusIn() compares the table with the server's keymap and marks in silent_ the keys SDL
 * takes for up. see() clears a mark with the release it returns, or when SDL reports a press of
 * its own.
 */
#include "platform/app/X11HeldKeys.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>

#include "platform/app/KeyMap.h"
#include "platform/app/LostWindowWatch.h"

namespace app {

namespace {

constexpr int kXKeyPress = 2;
constexpr int kXKeyRelease = 3;
constexpr int kXKeymapNotify = 11;
// One bit for each of the 256 keycodes: 256 / 8 = 32.
constexpr int kKeymapBytes = 32;

using QueryKeymap = int (*)(void*, char*);

// Looked up once, a failure included. The library is never unloaded, so the pointer stays good.
QueryKeymap keymapQuery() {
    static const QueryKeymap query = [] {
        void* library = SDL_LoadObject("libX11.so.6");
        return library ? reinterpret_cast<QueryKeymap>(SDL_LoadFunction(library, "XQueryKeymap")) : nullptr;
    }();
    return query;
}

const XEvent* x11EventOf(const SDL_Event& event) {
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return nullptr;
    return &event.syswm.msg->msg.x11.event;
}

// The server sends its keymap right after the focus, and SDL's one read of the connection
// mostly takes both: the window system's event after SDL's focus event is then that keymap.
bool keymapSentWithFocus(char* keymap) {
    SDL_Event next;
    // Only peeked at: the event stays queued and still passes through see().
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_SYSWMEVENT, SDL_SYSWMEVENT) != 1) return false;
    const XEvent* x = x11EventOf(next);
    if (!x || x->type != kXKeymapNotify) return false;
    std::memcpy(keymap, x->xkeymap.key_vector, kKeymapBytes);
    return true;
}

} // namespace

X11HeldKeys::X11HeldKeys() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    // Kept so that the destructor can put back the setting it found.
    previousSysWMState_ = SDL_EventState(SDL_SYSWMEVENT, SDL_QUERY);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    active_ = true;
}

X11HeldKeys::~X11HeldKeys() {
    if (active_) SDL_EventState(SDL_SYSWMEVENT, previousSysWMState_);
}

std::optional<KeyInfo> X11HeldKeys::see(const SDL_Event& event) {
    if (!active_) return std::nullopt;
    if (const XEvent* x = x11EventOf(event)) {
        // Cleared first, so an X event that is no key ends a pending pair.
        rawKey_ = -1;
        if (x->type != kXKeyPress && x->type != kXKeyRelease) return std::nullopt;
        const unsigned code = x->xkey.keycode;
        if (code >= kKeyCodes) return std::nullopt;
        rawKey_ = static_cast<int>(code);
        rawPress_ = x->type == kXKeyPress;
        if (rawPress_ || !silent_[code]) return std::nullopt;
        // Unmarked before returning, so one hold yields one release.
        silent_[code] = false;
        return keys_[code].key;
    }
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
        const bool down = event.type == SDL_KEYDOWN;
        const SDL_Keysym& sym = event.key.keysym;
        // The directions must agree, or the SDL event was made from something other than this X
        // event.
        if (rawKey_ >= 0 && rawPress_ == down)
            if (auto key = keyFromSdl(sym.sym, sym.scancode, sym.mod))
                keys_[static_cast<size_t>(rawKey_)] = {true, *key, sym.scancode};
        // A down of its own: SDL holds the key now, and tells of its up.
        if (down)
            for (int code = 0; code < kKeyCodes; ++code)
                if (silent_[code] && keys_[code].scancode == sym.scancode) silent_[code] = false;
    }
    // An X event pairs with one SDL event at most.
    rawKey_ = -1;
    return std::nullopt;
}

std::vector<KeyInfo> X11HeldKeys::heldAtFocusIn(const LostWindowWatch* window) {
    silent_.fill(false);
    rawKey_ = -1;
    if (!active_) return {};
    char keymap[kKeymapBytes] = {};
    if (!keymapSentWithFocus(keymap)) {
        // A connection the server closed would never answer.
        const QueryKeymap query = keymapQuery();
        if (!query || !window || !window->xDisplay() || window->disconnected()) return {};
        query(window->xDisplay(), keymap);
    }
    int count = 0;
    const Uint8* sdlState = SDL_GetKeyboardState(&count);
    std::vector<KeyInfo> held;
    // X keycodes start at 8. Keycode 38 is byte 4, bit 6 of the keymap.
    for (int code = 8; code < kKeyCodes; ++code) {
        if (!keys_[code].known || !(keymap[code / 8] & (1 << (code % 8)))) continue;
        held.push_back(keys_[code].key);
        const int scancode = keys_[code].scancode;
        // A key SDL already holds, such as a modifier, stays unmarked, as SDL will report its
        // release itself. A scancode outside SDL's table counts as up.
        silent_[code] = scancode >= count || !sdlState[scancode];
    }
    return held;
}

void X11HeldKeys::focusLost() {
    silent_.fill(false);
    rawKey_ = -1;
}

} // namespace app
