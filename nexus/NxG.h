#pragma once
// The engine's global facade: frame timing, game size, render method, the game object and
// through it the current state and the stage, the front ends and managers, the default save
// and the random generator.
//
// Filled in three stages: static initialisation, init (once, by the game object's
// constructor) and reset (by every game reset). Nothing is ever set back to null.

#include <optional>

#include "nexus/NxBasic.h"
#include "nexus/system/NxRenderMethod.h"
#include "nexus/system/NxVersion.h"

namespace display {
class DisplayObject;
class Stage;
} // namespace display

class BaseScaleMode;
class BitmapFrontEnd;
class CameraFrontEnd;
class DebuggerFrontEnd;
class INxInputManager;
class InputFrontEnd;
class NxCamera;
class NxGame;
class NxGamepadManager;
class NxKeyboard;
class NxMouse;
class NxRandom;
class NxRect;
class NxSave;
class NxState;
class NxSwipe;
class NxTouchManager;
class PluginFrontEnd;
class SignalFrontEnd;
class SoundFrontEnd;
class VCRFrontEnd;

class NxG {
public:
    // While true, losing the window focus pauses the loop and the sounds. The inputs hear of every
    // focus change whatever it says (a held key is no press after it).
    static Bool autoPause;
    static Bool fixedTimestep;
    static Float timeScale; // factor of every step's elapsed time
    static Int worldDivisions;
    // The main camera; null until the first state switch.
    static Ref<NxCamera> camera;
    static const NxVersion VERSION;
    static Ref<NxGame> game;
    // Written through set_updateFramerate and set_drawFramerate.
    static Int updateFramerate;
    static Int drawFramerate;
    static std::optional<NxRenderMethod> renderMethod;
    static Bool renderBlit;
    static Bool renderTile;
    static Float elapsed;    // seconds of the current step
    static Float maxElapsed; // bound of elapsed in variable step, before timeScale
    // The game's logical size in pixels.
    static Int width;
    static Int height;
    static Ref<BaseScaleMode> scaleMode;
    static Ref<NxRect> worldBounds;
    static Ref<NxSave> save;
    // The one shared generator, seeded from the platform at start-up; never replaced.
    static const Ref<NxRandom> random;
    // The input managers, made by init; the mouse is written through set_mouse.
    static Ref<NxMouse> mouse;
    static Ref<NxTouchManager> touches;
    static ArrayRef<Ref<NxSwipe>> swipes; // the swipes that ended in the current step
    static Ref<NxKeyboard> keys;
    static Ref<NxGamepadManager> gamepads;
    static Ref<InputFrontEnd> inputs;
    static Ref<DebuggerFrontEnd> debugger;
    static Ref<VCRFrontEnd> vcr;
    // The graphics cache; never replaced.
    static const Ref<BitmapFrontEnd> bitmap;
    static Ref<CameraFrontEnd> cameras;
    static Ref<PluginFrontEnd> plugins;
    static Int initialWidth;
    static Int initialHeight;
    static Float initialZoom;
    // Made by init, after the save it reads volume and mute from is bound.
    static Ref<SoundFrontEnd> sound;
    // Engine-wide notifications; made before the plugins, whose timer manager listens to them.
    static Ref<SignalFrontEnd> signals;

    static void init(const Ref<NxGame>& game, Int width, Int height, Float zoom);
    static void initRenderMethod();
    static void reset();
    // Both need the game object. The update rate is stored with its sign, the draw rate
    // as its magnitude.
    static Int set_updateFramerate(Int value);
    static Int set_drawFramerate(Int value);
    static Bool get_fullscreen();
    static Bool set_fullscreen(Bool value);
    // The new mouse in the old one's place in the input list, and the old one destroyed; the
    // mouse in use (the old one when it was not listed).
    static Ref<NxMouse> set_mouse(const Ref<NxMouse>& newMouse);
    // Adds the object to the game just below the input container (index bounded to the
    // game's children).
    static Ref<display::DisplayObject> addChildBelowMouse(const Ref<display::DisplayObject>& child,
                                                          Int indexModifier = 0);
    // The switch happens at the start of the next step, and only when the current state agrees.
    static void switchState(const Ref<NxState>& nextState);
    // A switch to a new instance of the current state's class.
    static void resetState();
    static Ref<NxState> get_state();
    static display::Stage* get_stage();
};
