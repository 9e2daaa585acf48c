#pragma once
// A blocking error message box, for errors the game cannot go on after.

#include <string>

namespace app {

// Shows the box over the window, if any; without a display (no display server, or the
// offscreen and dummy video drivers) the caption and text go to stderr instead.
void showMessageBox(const std::string& caption, const std::string& text);

// Makes rt::runGuarded show an escaping error in a box captioned "Error".
void installFatalHandler();

} // namespace app
