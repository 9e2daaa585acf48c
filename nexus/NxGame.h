#pragma once
// The engine's root display object and owner of the frame loop. Every frame event measures
// the time, runs zero or more engine steps (fixed step: as many whole step intervals as the
// accumulated time holds; variable step: exactly one) and one draw. State switches and game
// resets asked for are carried out at the start of the next step. Losing the focus pauses
// the loop while NxG::autoPause is on.
//
// Sections: construction and start-up, frame event, step and update, draw, switch, focus
// and resize.

#include <functional>
#include <vector>

#include "nexus/NxState.h"
#include "platform/display/Sprite.h"

class NxSoundTray;

class NxGame : public display::Sprite {
public:
    // The class of a state: made by name, without constructor arguments.
    using StateClass = const rt::ClassInfo*;

    Int focusLostFramerate = 10;
    // The volume overlay: made by create from _customSoundTray, updated every frame event
    // while active, re-centred on resize.
    Ref<NxSoundTray> soundTray;
    Int ticks = 0; // milliseconds from _startTime to the latest frame event
    Bool filtersEnabled = true;
    Bool _gameJustStarted = false;
    StateClass _initialState = nullptr;
    Ref<NxState> _state;
    Int _total = 0;
    Int _startTime = 0;
    Float _accumulator = 0;
    Float _elapsedMS = 0;
    Float _stepMS = 0;
    Float _stepSeconds = 0;
    Float _maxAccumulation = 0;
    Bool _lostFocus = false;
    std::vector<Ref<rt::Object>> _filters; // shown while filtersEnabled
    Ref<display::Sprite> _inputContainer;
    Bool _skipSplash = false;
    Bool _startFullscreen = false;
    Ref<NxState> _requestedState;
    Bool _resetGame = false; // a game reset at the start of the next step
    // Frame events left until the heap's free pages go back to the system after a switch (0:
    // none pending): by then the screen left is gone from the renderer too (its textures are
    // deleted as the next frame is drawn) and the new one has loaded what it loads at once.
    Int _framesToHeapRelease = 0;
    std::function<Int()> getTimer;
    std::function<Ref<NxSoundTray>()> _customSoundTray;

    // A width or height of 0 takes the stage's; no initial state takes NxState.
    void construct(Int gameWidth = 0, Int gameHeight = 0, StateClass initialState = nullptr, Float zoom = 1,
                   Int updateFramerate = 60, Int drawFramerate = 60, Bool skipSplash = false,
                   Bool startFullscreen = false);

    // A new instance of a state class; an error when the class cannot be made by name.
    static Ref<NxState> createState(const rt::ClassInfo& stateClass);

    void create();
    void onEnterFrame();
    // Whether input taken has yet to reach the screen in a step: the stage's inputUnseen, which a
    // close waits for.
    Bool inputWaiting() const;
    void onFocus();
    void onFocusLost();
    void onResize();
    void resizeGame(Int width, Int height);
    void step();
    void update();
    void updateElapsed();
    void updateInput();
    void draw();
    void switchState();
    void gameStart();

private:
    void resetGameSequence();
    // The accumulator's bound for this frame: the frame events come at the lower of the draw
    // rate and the stage's rate (lowered by a frame-rate cap), and each may carry the time of
    // up to two of them.
    Float accumulationCap() const;
};
