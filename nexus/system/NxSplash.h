#pragma once
// The engine's start-up logo: five pieces appear on a black screen one by one, the engine's
// name under them takes each piece's colour, a short sound plays, everything fades out over
// 3 s and the game's first state is asked for. The logo and the text are display objects on
// the stage above the game; the state itself only blacks out the cameras. While it shows it
// runs with variable steps, keeps running without focus and ignores the keyboard.

#include <functional>
#include <vector>

#include "nexus/NxState.h"
#include "nexus/util/NxColor.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"

class NxTimer;
class NxTween;

class NxSplash : public NxState {
    RT_CLASS(NxSplash)

    // The state made when the splash ends; set by the game object.
    static const rt::ClassInfo* nextState;
    static Bool muted;

    Ref<display::Sprite> _sprite;
    display::Graphics* _gfx = nullptr; // the graphics of _sprite
    Ref<display::TextField> _text;
    ArrayRef<Float> _times;
    ArrayRef<NxColor> _colors;
    ArrayRef<std::function<void()>> _functions;
    Int _curPart = 0;
    NxColor _cachedBgColor;
    Bool _cachedTimestep = true;
    Bool _cachedAutoPause = true;
    Bool _borrowed = false; // the settings above are the game's, to give back once

    void construct(Int maxSize = 0);

    void destroy() override;
    void create() override;
    void onResize(Int width, Int height) override;

    void timerCallback(NxTimer* timer);
    void onComplete(NxTween* tween);
    // Gives back the borrowed settings and takes the pieces off the stage; once, whether the
    // splash ends or is left early.
    void restore();

    void drawGreen();
    void drawYellow();
    void drawRed();
    void drawBlue();
    void drawLightBlue();

    static constexpr const char* NAME = "Nexus";

private:
    void drawPiece(uint32_t colour, std::initializer_list<std::pair<Float, Float>> points);
};
