#pragma once
// A blocking error message box, for errors the game cannot go on after.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

struct SDL_Window;

namespace app {

// Shows the box over the window, if any, its text wrapped by wrapMessage (the box is as wide
// as its longest line, so a long one runs off both sides of the screen); without a display
// (no display server, or the offscreen and dummy video drivers) the caption and text go to
// stderr instead, as the lines of a trace of this file's: every line led by its source. The box takes
// the keyboard (Enter and Escape close it) also where no window manager gives it, and gives it
// back to the game's window when it closes; a key already held as it comes up acts on it only once
// let go and pressed again (the server's repeats of it are no press). Presses, clicks and typing
// that reached the game's window while it was up are dropped when it closes, and a controller's
// stick or trigger still pushed then is held until it rests or turns (HeldAxes.h). A terminate
// signal (TerminateSignal.h) closes the box, which then goes to stderr too, and the game ends as
// on a close; after one, alerts only go to stderr.
void showMessageBox(const std::string& caption, const std::string& text);

// An alert box is up: shown and not yet closed (read from any thread).
bool alertShowing();

// What shows the box: SDL's message box unless set. Tests put a stand-in in (a window of their
// own, a box that never closes); with one set, a box is shown whatever the video driver. Its
// result is SDL_ShowSimpleMessageBox's: 0 when the box was shown. Returns the previous one.
using BoxShower = std::function<int(const std::string& caption, const std::string& text, SDL_Window* parent)>;
BoxShower setBoxShower(BoxShower shower);

// The text in lines of at most `columns` characters, broken at blanks (a longer word is cut
// on a character boundary), and at most `maxLines` lines, the last of them "..." when some
// are left out. The text's own line breaks stay.
std::string wrapMessage(const std::string& text, size_t columns = 72, size_t maxLines = 30);
// The bytes wrapMessage examined character by character and the lines it made, on the calling
// thread since it started: tests hold its work to what the box shows, whatever the text's length.
uint64_t wrapMessageWork();

// SDL's box runs in a process forked from the game's as it comes up. A fork copies only the
// thread that makes it, so a lock another thread held at that moment stays held for good in the
// box's process (an allocator's, as it refills a thread's cache: a sanitizer's allocator does
// not guard that across a fork), which then never shows, or never closes. A thread that calls
// into libraries while a box may come up holds this for each stretch of calls, never while it
// waits for something else: the box's fork waits until no such stretch is under way.
std::unique_lock<std::mutex> holdOffBoxForks();

// Makes rt::runGuarded show an escaping error in a box captioned "Error".
void installFatalHandler();

} // namespace app
