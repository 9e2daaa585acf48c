#pragma once
// A blocking error message box, for errors the game cannot go on after.

#include <cstddef>
#include <string>

namespace app {

// Shows the box over the window, if any, its text wrapped by wrapMessage (the box is as wide
// as its longest line, so a long one runs off both sides of the screen); without a display
// (no display server, or the offscreen and dummy video drivers) the caption and text go to
// stderr instead, as given. The box takes the keyboard (Enter and Escape close it) also where
// no window manager gives it; presses, clicks and typing that reached the game's window while
// it was up are dropped when it closes.
void showMessageBox(const std::string& caption, const std::string& text);

// The text in lines of at most `columns` characters, broken at blanks (a longer word is cut
// on a character boundary), and at most `maxLines` lines, the last of them "..." when some
// are left out. The text's own line breaks stay.
std::string wrapMessage(const std::string& text, size_t columns = 72, size_t maxLines = 30);

// Makes rt::runGuarded show an escaping error in a box captioned "Error".
void installFatalHandler();

} // namespace app
