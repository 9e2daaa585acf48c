#pragma once
// What SDL leaves unsaid under X11 about the keys held as the window gains the focus. SDL lets
// go of every key as the focus goes and, as it comes back, tells again only of the modifiers
// still held: any other key still held is silent until the server repeats it, which SDL then
// reports as a fresh press, and its release before that is dropped, SDL taking it for up
// already. This reads the keys down from the keymap the server sends with the focus (or, when
// that is not at hand, asks for it) and hands on the release of such a key that SDL drops.
//
// It reads the window system's events SDL passes on (turned on while it lives) among SDL's own,
// in the order they are read, and knows an X key by the SDL key event made from it: a key never
// pressed or released while the window had the focus is not known, and never reported.

#include <array>
#include <optional>
#include <vector>

#include "platform/app/EventSink.h"

union SDL_Event;

namespace app {

class LostWindowWatch;

class X11HeldKeys {
public:
    // Reads nothing unless the video driver is X11.
    X11HeldKeys();
    ~X11HeldKeys();
    X11HeldKeys(const X11HeldKeys&) = delete;
    X11HeldKeys& operator=(const X11HeldKeys&) = delete;

    // Every event read, in order, before it is handled. The up of a key held as the focus came
    // back whose release SDL drops; nothing for any other event.
    std::optional<KeyInfo> see(const SDL_Event& event);
    // At SDL's focus-gained event: the known keys the server holds down. window's watch holds
    // the X connection, asked when the server's keymap is not among the events yet.
    std::vector<KeyInfo> heldAtFocusIn(const LostWindowWatch* window);
    // At the focus loss: the keys held at the last focus-in are SDL's to tell of no longer.
    void focusLost();

private:
    struct Known {
        bool known = false;
        KeyInfo key;
        int scancode = 0;
    };
    static constexpr int kKeyCodes = 256;

    bool active_ = false;
    unsigned char previousSysWMState_ = 0;
    std::array<Known, kKeyCodes> keys_{};
    // Down at the focus-in, and no down of it from SDL since.
    std::array<bool, kKeyCodes> silent_{};
    // The X key event just read, whose SDL key event comes next.
    int rawKey_ = -1;
    bool rawPress_ = false;
};

} // namespace app
