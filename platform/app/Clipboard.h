#pragma once
// The system clipboard's text. A video driver without a clipboard of its own (offscreen, or
// no video at all: the headless driver) leaves the text in this process, so copy and paste
// still work between the game's own fields and tests can set and read it.

#include <string>

namespace app {

class Clipboard {
public:
    // The clipboard's text; empty when it holds none.
    static std::string getText();
    static void setText(const std::string& utf8);

private:
    static bool systemClipboard();
    static std::string& processText();
};

} // namespace app
