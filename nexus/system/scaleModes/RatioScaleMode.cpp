/*
 * Replaces the size step of the measurement with one that lets a single window axis set the scale
 * and derives the other from the game's ratio.
 */
#include "nexus/system/scaleModes/RatioScaleMode.h"

#include <cmath>

#include "nexus/NxG.h"

void RatioScaleMode::construct(Bool fill) {
    BaseScaleMode::construct();
    fillScreen = fill;
}

void RatioScaleMode::updateGameSize(Int width, Int height) {
    const Float ratio = static_cast<Float>(NxG::width) / NxG::height;
    const Float windowRatio = static_cast<Float>(width) / height; // NaN for a zero-area window
    Bool fitWidth = ratio > windowRatio;
    // Filling swaps the leading axis. A 400x200 game in a 600x400 window has ratio 2 > 1.5: fitted
    // it is 600x300, filled it is 800x400.
    if (fillScreen) fitWidth = !fitWidth;
    if (fitWidth) {
        gameSize->set_x(width);
        gameSize->set_y(rt::floatToInt(std::floor(gameSize->x / ratio)));
    } else {
        gameSize->set_y(height);
        gameSize->set_x(rt::floatToInt(std::floor(gameSize->y * ratio)));
    }
}

RT_REFLECT(RatioScaleMode, "nexus.system.scaleModes.RatioScaleMode", BaseScaleMode) {
    r.field("fillScreen", &RatioScaleMode::fillScreen);
    r.factory();
}
