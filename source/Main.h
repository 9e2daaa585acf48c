#pragma once
// The game's root display object, the first child of the display root: it fits the game to
// the window, makes the engine's game object with the title screen as its first state,
// starts Discord presence and puts the notice of saves that could not be written and the
// frame-rate counter over the game. The screens and the settings reach its frame-rate
// operations through Main::instance().

#include "nexus/NxGame.h"
#include "platform/display/FPS.h"
#include "platform/display/Sprite.h"
#include "source/SaveNotice.h"

class Main : public display::Sprite {
public:
    Int gameWidth = 1280;
    Int gameHeight = 720;
    NxGame::StateClass initialState = nullptr; // the title screen
    Float zoom = -1;                           // -1: fit to the window
    Int framerate = 120;                       // update and draw rate
    Bool skipSplash = true;
    Bool startFullscreen = false;
    Ref<NxGame> game;
    Ref<SaveNotice> saveNotice;
    Ref<display::FPS> fpsCounter;

    // Whether the title screen shows its watermarks; the settings set it from "watermark".
    static Bool watermarks;

    // Makes the root display object and adds it to the display root.
    static void main();
    // The root display object: the display root's first child. An error when that is not a
    // Main (start-up has not run).
    static Main& instance();
    // The root display object, or null before start-up (as in tests of single screens).
    static Main* find();

    void construct();
    void init();
    void setupGame();

    void toggleFPS(Bool visible);
    void changeFPSColor(Int color);
    // The display frame rate. A cap that is not a positive number (a missing setting reads as
    // 0) changes nothing; the engine's update and draw rates stay as they are.
    void setFPSCap(Float cap);
    Float getFPSCap() const;
    Float getFPS() const;
};
