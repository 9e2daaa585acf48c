/*
 * Turns a window size into the game's shown size, scale and position by running a fixed chain of
 * steps from onMeasure. The steps pass their results on through the four shared points and the
 * logical size in NxG, so each one needs those before it. A subclass changes the fit by overriding
 * updateGameSize; scale, margins and position then follow from the gameSize it writes.
 */
#include "nexus/system/scaleModes/BaseScaleMode.h"

#include <cmath>

#include "nexus/NxG.h"
#include "nexus/NxGame.h"

void BaseScaleMode::construct() {
    deviceSize = make<NxPoint>();
    gameSize = make<NxPoint>();
    scale = make<NxPoint>(1, 1); // until the window is first measured
    offset = make<NxPoint>();
    horizontalAlign = NxHorizontalAlign::CENTER;
    verticalAlign = NxVerticalAlign::CENTER;
}

void BaseScaleMode::onMeasure(Int width, Int height) {
    // Every measurement starts from the size the game was started with.
    NxG::width = NxG::initialWidth;
    NxG::height = NxG::initialHeight;
    // Shown size and window size come first because the offsets subtract one from the other; the
    // game takes its position last, from the finished offsets.
    updateGameSize(width, height);
    updateDeviceSize(width, height);
    updateScaleOffset();
    updateGamePosition();
}

void BaseScaleMode::updateGameSize(Int width, Int height) {
    gameSize->set(width, height);
}

void BaseScaleMode::updateDeviceSize(Int width, Int height) {
    deviceSize->set(width, height);
}

void BaseScaleMode::updateScaleOffset() {
    // A game 640 wide at zoom 2 in a 1280 wide window gets 1280 / (640 * 2) = 1.
    scale->set_x(gameSize->x / (NxG::width * NxG::initialZoom));
    scale->set_y(gameSize->y / (NxG::height * NxG::initialZoom));
    updateOffsetX();
    updateOffsetY();
}

// Centred, an odd spare pixel goes to the left (or top) margin; a game larger than the
// window rounds toward zero.
static Float alignedOffset(Int align, Float device, Float game) {
    switch (align) {
    case 0: // LEFT, TOP
        return 0;
    case 1: // CENTER
        // Window 801 and game 800 give ceil(0.5) = 1; window 800 and game 803 give ceil(-1.5) =
        // -1.
        return rt::floatToInt(std::ceil((device - game) * 0.5));
    default: // RIGHT, BOTTOM
        return device - game;
    }
}

void BaseScaleMode::updateOffsetX() {
    offset->set_x(alignedOffset(static_cast<Int>(horizontalAlign), deviceSize->x, gameSize->x));
}

void BaseScaleMode::updateOffsetY() {
    offset->set_y(alignedOffset(static_cast<Int>(verticalAlign), deviceSize->y, gameSize->y));
}

void BaseScaleMode::updateGamePosition() {
    // Without a game object the offsets stay stored and nothing is moved.
    if (!NxG::game) return;
    NxG::game->set_x(offset->x);
    NxG::game->set_y(offset->y);
}

RT_REFLECT(BaseScaleMode, "nexus.system.scaleModes.BaseScaleMode", rt::Object) {
    r.field("deviceSize", &BaseScaleMode::deviceSize);
    r.field("gameSize", &BaseScaleMode::gameSize);
    r.field("scale", &BaseScaleMode::scale);
    r.field("offset", &BaseScaleMode::offset);
    r.field("horizontalAlign", &BaseScaleMode::horizontalAlign);
    r.field("verticalAlign", &BaseScaleMode::verticalAlign);
    r.method("onMeasure", &BaseScaleMode::onMeasure);
    r.factory();
}
