#pragma once
// The engine's global facade. It fills in as the engine grows: frame timing, game size,
// cameras, signals, plugins, sound, input, save and the random generator.

#include "nexus/NxBasic.h"
#include "nexus/math/NxRandom.h"

class BitmapFrontEnd;
class NxCamera;
class PluginFrontEnd;
class SignalFrontEnd;

class NxG {
public:
    struct DebuggerFrontEnd {
        Int precision = 3; // decimals of debug text
    };

    // The game's logical size in pixels.
    static Int width;
    static Int height;
    // Seconds of the current engine step.
    static Float elapsed;
    // The render path: exactly one is true. Only the tile path exists so far, so it starts
    // chosen; the game object's initRenderMethod sets both again before anything is made.
    static Bool renderTile;
    static Bool renderBlit;
    // The graphics cache; made before the camera list and never replaced.
    static const Ref<BitmapFrontEnd> bitmap;
    // The main camera; null until the first state switch.
    static Ref<NxCamera> camera;
    static DebuggerFrontEnd debugger;
    // Engine-wide notifications; made before the plugins, whose timer manager listens to them.
    static Ref<SignalFrontEnd> signals;
    static Ref<PluginFrontEnd> plugins;
    // The one shared generator, seeded from the platform at start-up; never replaced.
    static const Ref<NxRandom> random;
};
