#include "nexus/NxGame.h"

#include <algorithm>

#include "nexus/NxG.h"
#include "nexus/graphics/tile/NxDrawBaseItem.h"
#include "nexus/input/NxInput.h"
#include "nexus/system/NxSplash.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "nexus/system/frontEnds/CameraFrontEnd.h"
#include "nexus/system/frontEnds/InputFrontEnd.h"
#include "nexus/system/frontEnds/PluginFrontEnd.h"
#include "nexus/system/frontEnds/SignalFrontEnd.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/system/frontEnds/VCRFrontEnd.h"
#include "nexus/system/scaleModes/BaseScaleMode.h"
#include "nexus/system/ui/NxSoundTray.h"
#include "nexus/util/NxArrayUtil.h"
#include "platform/app/Application.h"
#include "platform/display/Assets.h"
#include "platform/display/Event.h"
#include "platform/display/HugePages.h"
#include "platform/display/Lib.h"
#include "platform/display/Stage.h"
#include "runtime/Error.h"

// ---- construction and start-up

void NxGame::construct(Int gameWidth, Int gameHeight, StateClass initialState, Float zoom, Int updateRate,
                       Int drawRate, Bool skipSplash, Bool startFullscreen) {
    display::Sprite::construct();
    getTimer = display::Lib::getTimer;
    _customSoundTray = [] { return make<NxSoundTray>(); };
    _startFullscreen = startFullscreen;
    _inputContainer = make<display::Sprite>();
    display::Stage* appStage = display::Lib::current()->get_stage();
    if (gameWidth == 0) gameWidth = appStage ? appStage->stageWidth : 0;
    if (gameHeight == 0) gameHeight = appStage ? appStage->stageHeight : 0;
    NxG::init(selfAs<NxGame>(), gameWidth, gameHeight, zoom);
    NxG::set_updateFramerate(updateRate);
    NxG::set_drawFramerate(drawRate);
    _accumulator = _stepMS; // the first frame event always steps
    _skipSplash = skipSplash;
    _initialState = initialState ? initialState : &NxState::staticClass();
    addEventListener(display::Event::ADDED_TO_STAGE, display::ListenerKey::of(this, &NxGame::create),
                     [weak = weak_from_this()](display::Event&) {
                         if (auto self = std::static_pointer_cast<NxGame>(weak.lock())) self->create();
                     });
}

Ref<NxState> NxGame::createState(const rt::ClassInfo& stateClass) {
    Ref<NxState> state = rt::cast<NxState>(stateClass.create());
    if (!state) throw rt::Error("The state class " + stateClass.name() + " cannot be created by name.");
    return state;
}

// Listeners on the stage hold the game weakly: the stage may outlive it.
template <class Fn> static display::Listener weakListener(NxGame* game, Fn fn) {
    return [weak = std::weak_ptr<NxGame>(game->selfAs<NxGame>()), fn](display::Event&) {
        if (auto self = weak.lock()) (self.get()->*fn)();
    };
}

void NxGame::create() {
    display::Stage* stage = get_stage();
    if (!stage) return;
    removeEventListener(display::Event::ADDED_TO_STAGE, display::ListenerKey::of(this, &NxGame::create));
    _startTime = getTimer();
    _total = getTimer() - _startTime;
    NxG::set_fullscreen(_startFullscreen);
    stage->scaleMode = display::StageScaleMode::NO_SCALE;
    stage->align = display::StageAlign::TOP_LEFT;
    stage->set_frameRate(NxG::drawFramerate);
    addChild(_inputContainer);
    if (_customSoundTray) {
        soundTray = _customSoundTray();
        if (soundTray) addChild(soundTray);
    }
    stage->addEventListener(display::Event::DEACTIVATE, display::ListenerKey::of(this, &NxGame::onFocusLost),
                            weakListener(this, &NxGame::onFocusLost));
    stage->addEventListener(display::Event::ACTIVATE, display::ListenerKey::of(this, &NxGame::onFocus),
                            weakListener(this, &NxGame::onFocus));
    resetGameSequence();
    switchState();
    stage->addEventListener(display::Event::ENTER_FRAME,
                            display::ListenerKey::of(this, &NxGame::onEnterFrame),
                            weakListener(this, &NxGame::onEnterFrame));
    stage->addEventListener(display::Event::RESIZE, display::ListenerKey::of(this, &NxGame::onResize),
                            weakListener(this, &NxGame::onResize));
    stage->inputUnseen = [weak = std::weak_ptr<NxGame>(selfAs<NxGame>())] {
        const Ref<NxGame> self = weak.lock();
        return self && self->inputWaiting();
    };
    resizeGame(stage->stageWidth, stage->stageHeight);
    // Keyed by the cache, so a second game object does not register it twice.
    display::Assets::dispatcher().addEventListener(
        display::Event::CHANGE, display::ListenerKey::of(NxG::bitmap.get(), &BitmapFrontEnd::onAssetsReload),
        [](display::Event&) { NxG::bitmap->onAssetsReload(); });
}

void NxGame::resetGameSequence() {
    NxG::signals->preGameReset->dispatch0();
    if (_skipSplash || NxSplash::nextState) {
        _requestedState = createState(*_initialState);
        // After the splash, its end starts the game.
        if (!NxSplash::nextState) _gameJustStarted = true;
    } else {
        // The splash shows once per run, then hands over to the initial state.
        NxSplash::nextState = _initialState;
        _requestedState = make<NxSplash>();
        _skipSplash = true;
    }
    NxG::reset();
    NxG::signals->postGameReset->dispatch0();
}

// ---- frame event

Float NxGame::accumulationCap() const {
    display::Stage* stage = get_stage();
    if (!stage || !(stage->frameRate < NxG::drawFramerate)) return _maxAccumulation;
    return std::max(_maxAccumulation, 2000.0 / stage->frameRate - 1);
}

void NxGame::onEnterFrame() {
    ticks = getTimer() - _startTime;
    _elapsedMS = ticks - _total;
    _total = ticks;
    if (Ref<NxSoundTray> tray = soundTray; tray && tray->active) tray->update(_elapsedMS);
    if (_framesToHeapRelease > 0 && --_framesToHeapRelease == 0) display::HugePages::releaseFree();
    if (_lostFocus && NxG::autoPause) return;
    if (NxG::vcr->paused) {
        if (NxG::vcr->stepRequested)
            NxG::vcr->stepRequested = false;
        else if (_state == _requestedState)
            return;
    }
    Int steps = 0;
    if (NxG::fixedTimestep) {
        _accumulator = std::min(_accumulator + _elapsedMS, accumulationCap());
        for (; _accumulator >= _stepMS; ++steps) {
            step();
            _accumulator -= _stepMS;
        }
    } else {
        step();
        ++steps;
    }
    // After a close the application runs frames only while input taken before it has yet to
    // reach the screen (app::Application::exec). Such a frame steps at least once whatever its
    // time, and on while the input has an edge to show: a tap, pressed and released since the
    // last step, shows its press in one step and its release (where a volume key acts) in the
    // next, and taps queued behind it one edge a step.
    const app::Application* application = app::Application::current();
    if (application && application->exitRequested())
        for (; steps == 0 || (steps <= NxInput::kMostPendingEdges && inputWaiting()); ++steps)
            step();
    draw();
}

Bool NxGame::inputWaiting() const {
    // Not once a step has asked for another screen, whose start no one would see (a switch drops
    // the old screen's input), nor while the steps wait out a pause.
    if (!_state || _state != _requestedState || _resetGame || !_state->active || !_state->exists)
        return false;
    if ((_lostFocus && NxG::autoPause) || (NxG::vcr && NxG::vcr->paused)) return false;
    return NxG::inputs && NxG::inputs->edgesToShow();
}

// ---- step and update

void NxGame::step() {
    if (_resetGame) {
        resetGameSequence();
        _resetGame = false;
    }
    update();
}

void NxGame::update() {
    if (!_state || !_state->active || !_state->exists) return;
    if (_state != _requestedState) switchState();
    updateElapsed();
    NxG::signals->preUpdate->dispatch0();
    updateInput();
    NxG::sound->update(NxG::elapsed);
    const Float elapsed = NxG::elapsed;
    ArrayRef<Ref<NxBasic>> plugins = NxG::plugins->list;
    for (size_t i = 0; i < plugins->size(); ++i) {
        Ref<NxBasic> plugin = (*plugins)[i];
        if (plugin && plugin->exists && plugin->active) plugin->update(elapsed);
    }
    Ref<NxState> state = _state; // held: the state's update may switch or destroy it
    state->tryUpdate(NxG::elapsed);
    NxG::cameras->update(NxG::elapsed);
    NxG::signals->postUpdate->dispatch0();
    NxArrayUtil::clearArray(NxG::swipes);
    set_filters(filtersEnabled ? _filters : std::vector<Ref<rt::Object>>());
}

void NxGame::updateElapsed() {
    if (NxG::fixedTimestep) {
        NxG::elapsed = NxG::timeScale * _stepSeconds;
        return;
    }
    NxG::elapsed = (_elapsedMS / 1000) * NxG::timeScale;
    const Float most = NxG::maxElapsed * NxG::timeScale;
    if (NxG::elapsed > most) NxG::elapsed = most;
}

void NxGame::updateInput() {
    NxG::inputs->update();
}

// ---- draw

void NxGame::draw() {
    if (!_state || !_state->visible || !_state->exists) return;
    NxG::signals->preDraw->dispatch0();
    if (NxG::renderTile) NxDrawBaseItem::drawCalls = 0;
    NxG::cameras->lock();
    ArrayRef<Ref<NxBasic>> plugins = NxG::plugins->list;
    for (size_t i = 0; i < plugins->size(); ++i) {
        Ref<NxBasic> plugin = (*plugins)[i];
        if (plugin && plugin->exists && plugin->visible) plugin->draw();
    }
    Ref<NxState> state = _state;
    state->draw();
    NxG::cameras->render();
    NxG::cameras->unlock();
    NxG::signals->postDraw->dispatch0();
}

// ---- switch

void NxGame::switchState() {
    NxG::cameras->reset();
    NxG::inputs->onStateSwitch();
    NxG::sound->destroy(false);
    NxG::signals->preStateSwitch->dispatch0();
    if (Ref<NxState> old = _state) old->destroy();
    NxG::bitmap->clearCache();
    display::Assets::cache.releaseUnused();
    _state = _requestedState;
    Ref<NxState> state = _state;
    if (_gameJustStarted) NxG::signals->preGameStart->dispatch0();
    NxG::signals->preStateCreate->dispatch1(state);
    state->create();
    if (_gameJustStarted) gameStart();
    NxG::signals->postStateSwitch->dispatch0();
    _framesToHeapRelease = 8;
}

void NxGame::gameStart() {
    NxG::signals->postGameStart->dispatch0();
    _gameJustStarted = false;
}

// ---- focus and resize

// What the input does at a focus change does not depend on autoPause, which pauses the loop and
// the sounds alone: the input managers hear of every change, so that a key held through it is
// no new press, and a press taken before it still acts.

void NxGame::onFocusLost() {
    _lostFocus = true;
    NxG::signals->focusLost->dispatch0();
    if (Ref<NxState> state = _state) state->onFocusLost();
    if (NxG::autoPause) {
        if (display::Stage* stage = get_stage()) stage->set_frameRate(focusLostFramerate);
        NxG::sound->onFocusLost();
    }
    const auto& managers = NxG::inputs->list;
    for (size_t i = 0; i < managers.size(); ++i)
        if (Ref<INxInputManager> manager = managers[i]) manager->onFocusLost();
}

void NxGame::onFocus() {
    _lostFocus = false;
    NxG::signals->focusGained->dispatch0();
    if (Ref<NxState> state = _state) state->onFocus();
    if (NxG::autoPause) {
        if (display::Stage* stage = get_stage()) stage->set_frameRate(NxG::drawFramerate);
        NxG::sound->onFocus();
    }
    const auto& managers = NxG::inputs->list;
    for (size_t i = 0; i < managers.size(); ++i)
        if (Ref<INxInputManager> manager = managers[i]) manager->onFocus();
}

void NxGame::onResize() {
    display::Stage* stage = get_stage();
    if (!stage) return;
    const Int width = stage->stageWidth;
    const Int height = stage->stageHeight;
    if (NxG::renderTile) NxG::bitmap->onContext();
    resizeGame(width, height);
}

void NxGame::resizeGame(Int width, Int height) {
    NxG::scaleMode->onMeasure(width, height);
    if (Ref<NxState> state = _state) state->onResize(width, height);
    NxG::cameras->resize();
    NxG::signals->gameResized->dispatch2(width, height);
    if (Ref<NxSoundTray> tray = soundTray) tray->screenCenter();
}
