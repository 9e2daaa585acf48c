#pragma once
// Keeps the game's aspect ratio: the whole game with margins (letterbox), or with fillScreen
// the whole window covered and the game overflowing it on one axis.

#include "nexus/system/scaleModes/BaseScaleMode.h"

class RatioScaleMode : public BaseScaleMode {
    RT_CLASS(RatioScaleMode)

    Bool fillScreen = false;

    void construct(Bool fillScreen = false);

    void updateGameSize(Int width, Int height) override;
};
