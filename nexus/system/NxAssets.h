#pragma once
// The engine's default font names and its logo, drawn as vector shapes.

#include <string>

namespace display {
class Graphics;
}

class NxAssets {
public:
    static std::string FONT_DEFAULT;
    static std::string FONT_DEBUGGER;

    // Five filled polygons in a 100 × 100 square.
    static void drawLogo(display::Graphics& graphics);
};
