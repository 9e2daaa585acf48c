/*
 * Holds the engine's shared state as static members, with the functions that set it up, reset it
 * and change it. Static initialisation makes the front ends, so they exist before a game does,
 * while init stores the game, picks the render method and adds the input devices. The frame rate
 * setters, addChildBelowMouse and the state switching functions use the game unchecked, so init
 * must have run with one before they are called. get_state and get_stage return null without a
 * game.
 */
#include "nexus/NxG.h"

#include <cmath>
#include <cstdint>

#include "nexus/NxCamera.h"
#include "nexus/NxGame.h"
#include "nexus/NxObject.h"
#include "nexus/NxState.h"
#include "nexus/input/gamepad/NxGamepadManager.h"
#include "nexus/input/keyboard/NxKeyboard.h"
#include "nexus/input/mouse/NxMouse.h"
#include "nexus/input/touch/NxTouchManager.h"
#include "nexus/math/NxMath.h"
#include "nexus/math/NxRandom.h"
#include "nexus/math/NxRect.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "nexus/system/frontEnds/CameraFrontEnd.h"
#include "nexus/system/frontEnds/DebuggerFrontEnd.h"
#include "nexus/system/frontEnds/InputFrontEnd.h"
#include "nexus/system/frontEnds/PluginFrontEnd.h"
#include "nexus/system/frontEnds/SignalFrontEnd.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/system/frontEnds/VCRFrontEnd.h"
#include "nexus/system/scaleModes/RatioScaleMode.h"
#include "nexus/util/NxSave.h"
#include "platform/app/Application.h"
#include "platform/app/Window.h"
#include "platform/display/Lib.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "runtime/Error.h"

// In the order of static initialisation. Width and height start at the game's size, which
// objects made before a game exists (and their tests) read.
Float NxG::timeScale = 1;
// reset writes these starting values again as literals, so a changed default has to be changed
// there too.
Bool NxG::autoPause = true;
Bool NxG::fixedTimestep = true;
Int NxG::worldDivisions = 6;
const NxVersion NxG::VERSION(4, 9, 0);
Float NxG::elapsed = 0;
Float NxG::maxElapsed = 0.1;
Ref<BaseScaleMode> NxG::scaleMode = make<RatioScaleMode>();
Ref<NxRect> NxG::worldBounds = make<NxRect>();
Ref<NxSave> NxG::save = make<NxSave>();
// The reference is const, so reset reseeds this generator in place instead of replacing it.
const Ref<NxRandom> NxG::random = make<NxRandom>();
ArrayRef<Ref<NxSwipe>> NxG::swipes = rt::newArray<Ref<NxSwipe>>();
Ref<InputFrontEnd> NxG::inputs = make<InputFrontEnd>();
Ref<DebuggerFrontEnd> NxG::debugger = make<DebuggerFrontEnd>();
const Ref<BitmapFrontEnd> NxG::bitmap = make<BitmapFrontEnd>();
Ref<CameraFrontEnd> NxG::cameras = make<CameraFrontEnd>();
Float NxG::initialZoom = 0;
Int NxG::initialWidth = 0;
Int NxG::initialHeight = 0;
Ref<SignalFrontEnd> NxG::signals = make<SignalFrontEnd>();
// Made again by init; until then engine objects made without a game (timers in tests) find
// a timer manager.
Ref<PluginFrontEnd> NxG::plugins = make<PluginFrontEnd>();

Ref<NxCamera> NxG::camera;
Ref<NxGame> NxG::game;
Int NxG::updateFramerate = 0;
Int NxG::drawFramerate = 0;
std::optional<NxRenderMethod> NxG::renderMethod;
Bool NxG::renderBlit = false;
// Only the tile path is built; objects made before init must not take the blit branch.
Bool NxG::renderTile = true;
Int NxG::width = 1280;
Int NxG::height = 720;
// The input devices, like vcr and sound below, stay null until init makes them.
Ref<NxMouse> NxG::mouse;
Ref<NxTouchManager> NxG::touches;
Ref<NxKeyboard> NxG::keys;
Ref<NxGamepadManager> NxG::gamepads;
Ref<VCRFrontEnd> NxG::vcr;
Ref<SoundFrontEnd> NxG::sound;

// INT32_MIN has no positive counterpart and negating it would overflow, so it becomes INT32_MAX;
// -720 simply gives 720.
static Int magnitude(Int value) {
    return value == INT32_MIN ? INT32_MAX : (value < 0 ? -value : value);
}

void NxG::init(const Ref<NxGame>& gameObject, Int w, Int h, Float zoom) {
    // Must be stored before the mouse is made, which reads the game's _inputContainer.
    game = gameObject;
    width = magnitude(w);
    height = magnitude(h);
    initRenderMethod();
    initialWidth = width;
    initialHeight = height;
    NxCamera::defaultZoom = zoom;
    initialZoom = zoom;
    display::Stage* stage = display::Lib::current()->get_stage();
    // Without a stage the scale mode still gets measured, with a size of 0 by 0.
    scaleMode->onMeasure(stage ? stage->stageWidth : 0, stage ? stage->stageHeight : 0);
    keys = inputs->add(make<NxKeyboard>());
    set_mouse(make<NxMouse>(game->_inputContainer));
    touches = inputs->add(make<NxTouchManager>());
    gamepads = inputs->add(make<NxGamepadManager>());
    save->bind(std::string("nexus"));
    plugins = make<PluginFrontEnd>();
    vcr = make<VCRFrontEnd>();
    sound = make<SoundFrontEnd>();
}

// Starts from blitting and moves to tiles for the three GL context types, so exactly one of
// renderBlit and renderTile ends up true.
void NxG::initRenderMethod() {
    renderMethod = NxRenderMethod::BLITTING;
    // Without a window (headless runs) the game would still open a GL one, and the blit
    // path is not built: tiles as well.
    app::Application* application = app::Application::current();
    app::Window* window = application ? application->window() : nullptr;
    const std::string context = window ? window->contextType() : "opengl";
    if (context == "opengl" || context == "opengles" || context == "webgl")
        renderMethod = NxRenderMethod::DRAW_TILES;
    renderBlit = renderMethod == NxRenderMethod::BLITTING;
    renderTile = renderMethod == NxRenderMethod::DRAW_TILES;
    NxObject::defaultPixelPerfectPosition = renderBlit;
}

void NxG::reset() {
    const Int seed = NxRandom::platformSeed();
    // Both seeds take the same value, so initialSeed still tells where the sequence began after
    // internalSeed moves on.
    random->initialSeed = seed;
    random->internalSeed = seed;
    bitmap->reset();
    inputs->reset();
    // Null when reset runs before init.
    if (sound) sound->destroy(true);
    elapsed = 0;
    timeScale = 1;
    maxElapsed = 0.1;
    autoPause = true;
    fixedTimestep = true;
    // Leaves a margin of 10 on each side of the game: a width of 1280 gives bounds from -10 to
    // 1290, 1300 wide.
    worldBounds->x = -10;
    worldBounds->y = -10;
    worldBounds->width = static_cast<Float>(width) + 20;
    worldBounds->height = static_cast<Float>(height) + 20;
    worldDivisions = 6;
}

// Turns the rate into a step length: 50 gives 20 ms, or 0.02 s. The value must not be 0, which has
// no finite step.
Int NxG::set_updateFramerate(Int value) {
    updateFramerate = value;
    game->_stepMS = std::abs(1000.0 / value);
    game->_stepSeconds = game->_stepMS / 1000;
    // Only ever raises the limit, so that it holds at least one whole step.
    if (game->_stepMS > game->_maxAccumulation) game->_maxAccumulation = game->_stepMS;
    return value;
}

Int NxG::set_drawFramerate(Int value) {
    drawFramerate = magnitude(value);
    if (display::Stage* stage = game->get_stage()) stage->set_frameRate(drawFramerate);
    // Two drawn frames less 1 ms: at 50 frames a second, 39 ms. An update step longer than that,
    // such as 50 ms at 20 updates a second, takes its place.
    game->_maxAccumulation = 2000.0 / drawFramerate - 1;
    if (game->_stepMS > game->_maxAccumulation) game->_maxAccumulation = game->_stepMS;
    return value;
}

// Both full screen states count; without a stage the answer is false.
Bool NxG::get_fullscreen() {
    display::Stage* stage = get_stage();
    return stage && (stage->displayState == display::StageDisplayState::FULL_SCREEN ||
                     stage->displayState == display::StageDisplayState::FULL_SCREEN_INTERACTIVE);
}

Bool NxG::set_fullscreen(Bool value) {
    if (display::Stage* stage = get_stage())
        stage->set_displayState(value ? display::StageDisplayState::FULL_SCREEN
                                      : display::StageDisplayState::NORMAL);
    return value;
}

// The first mouse is added to the inputs, and later ones take the place of the current one. If the
// inputs refuse the replacement, the current mouse stays and is returned.
Ref<NxMouse> NxG::set_mouse(const Ref<NxMouse>& newMouse) {
    if (!mouse) {
        mouse = inputs->add(newMouse);
        return mouse;
    }
    if (!inputs->replace(mouse, newMouse)) return mouse;
    // Keeps the old mouse alive past the reassignment, so it is destroyed only once the new one is
    // in place.
    Ref<NxMouse> old = mouse;
    mouse = newMouse;
    old->destroy();
    return newMouse;
}

Ref<display::DisplayObject> NxG::addChildBelowMouse(const Ref<display::DisplayObject>& child,
                                                    Int indexModifier) {
    // Inserting at the input container's own index pushes the container up by one: with the
    // container at 3 and a modifier of 0, the child takes 3 and the container moves to 4, above
    // it.
    Int index = game->getChildIndex(game->_inputContainer);
    index = NxMath::maxAdd(index, indexModifier, game->get_numChildren());
    game->addChildAt(child, index);
    return child;
}

// Only records the request; _state itself is not changed here. A current state can refuse the
// switch through switchTo, and then an earlier request stays as it was.
void NxG::switchState(const Ref<NxState>& nextState) {
    if (game->_state && !game->_state->switchTo(nextState)) return;
    game->_requestedState = nextState;
}

void NxG::resetState() {
    Ref<NxState> state = game->_state;
    if (!state) return;
    // Makes a fresh state of the current one's class, and since it goes through switchState the
    // current state can refuse this as well.
    switchState(NxGame::createState(state->classInfo()));
}

Ref<NxState> NxG::get_state() {
    return game ? game->_state : nullptr;
}

display::Stage* NxG::get_stage() {
    return game ? game->get_stage() : nullptr;
}
