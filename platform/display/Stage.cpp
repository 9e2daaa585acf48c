/*
 * Feeds an application's input and frames into a tree of display objects. attach() ties the stage
 * to the application as its event sink and takes over the window's size; from then on input
 * handlers turn raw input into events and onFrame() runs each frame. Pointer input is hit-tested
 * from the top down, then goes through pointerOver() and dispatchMouse(), which share the hovered
 * object, the pressed object and the button state; keys and text go to the focused object instead.
 * Listeners run in the middle of these steps and may change the tree, so pointer and hover state
 * is stored before the events that depend on it.
 */
#include "platform/display/Stage.h"

#include "platform/app/FileDialog.h"
#include "platform/app/HttpGet.h"

#include "platform/app/Application.h"
#include "platform/app/Window.h"
#include "platform/display/AssetLoader.h"
#include "platform/display/BitmapData.h"
#include "platform/display/FileReference.h"
#include "platform/display/FocusEvent.h"
#include "platform/display/GLRenderer.h"
#include "platform/display/GameInput.h"
#include "platform/display/KeyboardEvent.h"
#include "platform/display/Lib.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Multitouch.h"
#include "platform/display/SoundChannel.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextEvent.h"
#include "platform/display/TouchEvent.h"

namespace display {

// The size given here holds only until attach() finds a window, whose drawable size then replaces
// it.
void Stage::construct(Int width, Int height, uint32_t backgroundColor) {
    DisplayObjectContainer::construct();
    stageWidth = width;
    stageHeight = height;
    color = backgroundColor;
}

Stage::Stage() = default;
// Defined here because destroying renderer_, a unique_ptr, needs the complete GLRenderer type.
Stage::~Stage() = default;

Float Stage::set_frameRate(Float value) {
    // Written as a negation so that NaN is refused along with zero and negative rates; the caller
    // gets the unchanged rate back.
    if (!(value > 0)) return frameRate;
    frameRate = value;
    if (frameRateChanged) frameRateChanged(value);
    return value;
}

StageDisplayState Stage::set_displayState(StageDisplayState value) {
    if (value == displayState) return value;
    displayState = value;
    if (displayStateChanged) displayStateChanged(value);
    return value;
}

// The focused object is held weakly, so once it is destroyed the focus reads as null. When the
// stage itself has the focus, focus_ stays empty and focusRaw_ alone says so; for other objects
// the raw pointer is not returned, since it may dangle.
InteractiveObject* Stage::get_focus() const {
    auto f = focus_.lock();
    return f ? f.get() : (focusRaw_ == this ? focusRaw_ : nullptr);
}

// Moves the focus in a fixed order: listeners of the first event still see the old object through
// get_focus(), those of the second already see the new one. Each event also carries the object on
// the other side of the move, which is null when there is none.
InteractiveObject* Stage::set_focus(InteractiveObject* value) {
    InteractiveObject* old = get_focus();
    if (old == value) return value;
    if (old) {
        FocusEvent out;
        out.construct(FocusEvent::FOCUS_OUT, true, false, value);
        old->dispatchEvent(out);
    }
    focusRaw_ = value;
    focus_.reset();
    if (value && value != this)
        focus_ = std::static_pointer_cast<InteractiveObject>(value->shared_from_this());
    if (value) {
        FocusEvent in;
        in.construct(FocusEvent::FOCUS_IN, true, false, old);
        value->dispatchEvent(in);
    }
    return value;
}

// Drops the focus when the removed object holds it, directly or somewhere below it, so that keys
// no longer go to an object off the stage. Focus on the stage itself stays.
void Stage::forgetFocusIn(DisplayObject* removed) {
    InteractiveObject* f = get_focus();
    if (!f || f == this) return;
    auto* container = dynamic_cast<DisplayObjectContainer*>(removed);
    if (f == removed || (container && container->containsObject(f))) set_focus(nullptr);
}

InteractiveObject* Stage::objectUnder(Float sx, Float sy) {
    Matrix none;
    // Later children lie above earlier ones, so the search runs backwards and the first hit ends
    // it. A hit that names no target still hides what lies below and counts as the stage, so the
    // result is never null.
    for (auto it = children().rbegin(); it != children().rend(); ++it) {
        Hit h = (*it)->hitTestStage(sx, sy, none);
        if (h.hit) return h.target ? h.target : this;
    }
    return this;
}

// Collects the listeners first, parents before children, and dispatches afterwards, so a listener
// may add or remove children without upsetting the walk. The list owns its objects: if the
// listener of A removes B, B still gets this frame's event, while an object added meanwhile waits
// for the next frame.
void Stage::broadcastEnterFrame() {
    std::vector<Ref<DisplayObject>> listeners;
    std::function<void(const Ref<DisplayObject>&)> walk = [&](const Ref<DisplayObject>& o) {
        if (o->hasEventListener(Event::ENTER_FRAME)) listeners.push_back(o);
        if (auto* c = dynamic_cast<DisplayObjectContainer*>(o.get()))
            for (const auto& child : c->children())
                walk(child);
    };
    walk(selfAs<DisplayObject>());
    for (const auto& o : listeners) {
        Event e;
        e.construct(Event::ENTER_FRAME);
        o->dispatchEvent(e);
    }
}

void Stage::onFrame() {
    // Sound completions queued by the audio thread, finished HTTP requests, asset loads, file
    // dialogs' answers and the saves they started arrive here, on the game thread.
    SoundChannel::pumpEvents();
    app::HttpGet::pumpCompletions();
    app::FileDialog::pumpCompletions();
    FileReference::pumpWrites();
    AssetLoader::pump();
    // Follows the pumps so that frame listeners already see whatever arrived for this frame.
    broadcastEnterFrame();
    if (!renderOnFrame) return;
    app::Window* window = application_ ? application_->window() : nullptr;
    // A window destroyed from outside while the frame ran is not drawn into: the run ends.
    if (window && window->checkLost()) return;
    // Listeners or other code may have made another context current since the last frame, and
    // render() draws into the current one.
    if (window) window->makeCurrent();
    render();
    if (window) window->swap();
}

void Stage::attach(app::Application& application) {
    application_ = &application;
    // The root container comes first, below whatever the stage holds already.
    Ref<Sprite> root = Lib::current();
    // Skipped when the root is already a child of this stage, so its place among the children is
    // not changed.
    if (root->get_parent().get() != this) addChildAt(root, 0);
    application.setEventSink(this);
    // Hands over the rate set so far; the callback below carries only later changes.
    application.setFrameRate(frameRate);
    frameRateChanged = [&application](Float rate) { application.setFrameRate(rate); };
    displayStateChanged = [&application](StageDisplayState state) {
        if (app::Window* w = application.window()) w->setFullscreen(state != StageDisplayState::NORMAL);
    };
    if (app::Window* w = application.window()) {
        // Assigned directly, so no resize event goes out; a later onResize() with this same size
        // is silent too.
        stageWidth = w->drawableWidth();
        stageHeight = w->drawableHeight();
        // A window opened full screen is one already; the window need not be told.
        displayState =
            w->fullscreen() ? StageDisplayState::FULL_SCREEN_INTERACTIVE : StageDisplayState::NORMAL;
        renderOnFrame = true;
    }
    // The stage may outlive the application; the listener only runs while both exist.
    WeakRef<Stage> self = selfAs<Stage>();
    application.addExitListener([self](int) {
        if (auto stage = self.lock()) {
            // GL objects have to be freed with their context current, so the window's context is
            // selected before the renderer goes. Without a renderer there is nothing to free and
            // the context is left alone.
            if (stage->renderer_)
                if (app::Window* w = stage->application_ ? stage->application_->window() : nullptr)
                    w->makeCurrent();
            stage->releaseGraphics();
        }
    });
}

// Sends nothing unless touch points are the chosen input mode. Each touch event goes to the object
// under the finger at that moment, so a drag from A onto B ends on B.
void Stage::dispatchTouch(const char* type, int id, Float x, Float y) {
    if (Multitouch::inputMode != MultitouchInputMode::TOUCH_POINT) return;
    InteractiveObject* target = objectUnder(x, y);
    // Keeps the target alive if a listener removes it from the tree during the dispatch.
    auto keep = target->shared_from_this();
    TouchEvent e;
    e.construct(type, true, false, id);
    e.stageX = x;
    e.stageY = y;
    Point p;
    p.setTo(x, y);
    auto local = target->globalToLocal(p);
    e.localX = local->x;
    e.localY = local->y;
    target->dispatchEvent(e);
}

void Stage::onTouchBegin(int id, double x, double y) {
    dispatchTouch(TouchEvent::TOUCH_BEGIN, id, x, y);
}
void Stage::onTouchMove(int id, double x, double y) {
    dispatchTouch(TouchEvent::TOUCH_MOVE, id, x, y);
}
void Stage::onTouchEnd(int id, double x, double y) {
    dispatchTouch(TouchEvent::TOUCH_END, id, x, y);
}

void Stage::onGamepadAdded(int id, const std::string& name) {
    GameInput::deviceConnected(id, name);
}
void Stage::onGamepadRemoved(int id) {
    GameInput::deviceDisconnected(id);
}
void Stage::onGamepadButton(int id, int button, bool down) {
    GameInput::buttonChanged(id, button, down);
}
void Stage::onGamepadAxis(int id, int axis, double value) {
    GameInput::axisChanged(id, axis, value);
}

void Stage::dispatchKey(const char* type, const app::KeyInfo& key) {
    KeyboardEvent e;
    e.construct(type, true, false, key.charCode, key.keyCode, key.location, key.ctrl, key.alt, key.shift);
    // Without a focused object, keys go to the stage, so listeners there hear them either way when
    // the event bubbles.
    InteractiveObject* target = get_focus();
    if (!target) target = this;
    target->dispatchEvent(e);
}

void Stage::onKeyDown(const app::KeyInfo& key) {
    dispatchKey(KeyboardEvent::KEY_DOWN, key);
}
void Stage::onKeyUp(const app::KeyInfo& key) {
    dispatchKey(KeyboardEvent::KEY_UP, key);
}

void Stage::onTextInput(const std::string& utf8) {
    TextEvent e;
    e.construct(TextEvent::TEXT_INPUT, true, true, utf8);
    InteractiveObject* target = get_focus();
    if (!target) target = this;
    target->dispatchEvent(e);
}

void Stage::dispatchMouse(const char* type, InteractiveObject* target, Float x, Float y, int delta) {
    auto keep = target->shared_from_this();
    MouseEvent e;
    e.construct(type, true);
    e.stageX = x;
    e.stageY = y;
    Point p;
    p.setTo(x, y);
    auto local = target->globalToLocal(p);
    e.localX = local->x;
    e.localY = local->y;
    e.delta = delta;
    // Follows the left button alone: a right press reports false unless the left one is held. The
    // handlers update it before sending the press or release, so a left press reads true and its
    // release false.
    e.buttonDown = buttonDown_;
    target->dispatchEvent(e);
}

// Sends the out and over pair when the pointer's object changes, and nothing while it stays the
// same. If the old object has been destroyed, only the over event goes out.
void Stage::pointerOver(InteractiveObject* target, Float x, Float y) {
    auto old = overTarget_.lock();
    if (old.get() == target) return;
    auto keep = target->shared_from_this();
    // Stored before any event goes out, so that input handled inside a listener compares against
    // the new object.
    overTarget_ = std::static_pointer_cast<InteractiveObject>(keep);
    if (old) dispatchMouse(MouseEvent::MOUSE_OUT, old.get(), x, y);
    // A listener of "mouseOut" may have moved the pointer's object on; the newest one wins.
    if (overTarget_.lock().get() == target) dispatchMouse(MouseEvent::MOUSE_OVER, target, x, y);
}

static const char* downType(app::MouseButton b) {
    switch (b) {
    case app::MouseButton::Middle:
        return MouseEvent::MIDDLE_MOUSE_DOWN;
    case app::MouseButton::Right:
        return MouseEvent::RIGHT_MOUSE_DOWN;
    default:
        return MouseEvent::MOUSE_DOWN;
    }
}

static const char* upType(app::MouseButton b) {
    switch (b) {
    case app::MouseButton::Middle:
        return MouseEvent::MIDDLE_MOUSE_UP;
    case app::MouseButton::Right:
        return MouseEvent::RIGHT_MOUSE_UP;
    default:
        return MouseEvent::MOUSE_UP;
    }
}

void Stage::onMouseDown(app::MouseButton button, double x, double y) {
    stageMouseX = x;
    stageMouseY = y;
    InteractiveObject* target = objectUnder(x, y);
    auto keep = target->shared_from_this();
    pointerOver(target, x, y);
    if (button == app::MouseButton::Left) {
        buttonDown_ = true;
        // Remembered weakly for the click test in onMouseUp(), and before the dispatch, so a
        // listener cannot come between the press and its record.
        pressTarget_ = std::static_pointer_cast<InteractiveObject>(target->shared_from_this());
    }
    dispatchMouse(downType(button), target, x, y);
}

void Stage::onMouseUp(app::MouseButton button, double x, double y) {
    stageMouseX = x;
    stageMouseY = y;
    InteractiveObject* target = objectUnder(x, y);
    auto keep = target->shared_from_this();
    pointerOver(target, x, y);
    if (button == app::MouseButton::Left) buttonDown_ = false;
    dispatchMouse(upType(button), target, x, y);
    // A click needs press and release on the same object: pressed on A and released on B, B gets
    // the release and neither gets a click. The record is cleared before the click is sent, so one
    // press gives at most one click.
    if (button == app::MouseButton::Left) {
        auto pressed = pressTarget_.lock();
        pressTarget_.reset();
        if (pressed && pressed.get() == target) dispatchMouse(MouseEvent::CLICK, target, x, y);
    }
}

void Stage::onMouseMove(double x, double y) {
    stageMouseX = x;
    stageMouseY = y;
    InteractiveObject* target = objectUnder(x, y);
    auto keep = target->shared_from_this();
    pointerOver(target, x, y);
    dispatchMouse(MouseEvent::MOUSE_MOVE, target, x, y);
}

void Stage::onMouseWheel(double delta) {
    // The wheel report has no position, so the last one seen by the other mouse handlers is used.
    InteractiveObject* target = objectUnder(stageMouseX, stageMouseY);
    // The cast cuts toward zero: 1.7 becomes 1 and 0.5 becomes 0, and the event is sent even then.
    dispatchMouse(MouseEvent::MOUSE_WHEEL, target, stageMouseX, stageMouseY, static_cast<int>(delta));
}

void Stage::onMouseLeave() {
    if (auto old = overTarget_.lock()) {
        // Cleared first, so that the pointer coming back to the same object counts as entering it
        // again.
        overTarget_.reset();
        dispatchMouse(MouseEvent::MOUSE_OUT, old.get(), stageMouseX, stageMouseY);
    }
    Event e;
    e.construct(MouseEvent::MOUSE_LEAVE);
    dispatchEvent(e);
}

void Stage::onFocusGained(const std::vector<app::KeyInfo>& keysDown) {
    // Stored before the event, so its listeners can read which keys were already held.
    keysDownAtFocus = keysDown;
    Event e;
    e.construct(Event::ACTIVATE);
    dispatchEvent(e);
}

void Stage::onFocusLost() {
    Event e;
    e.construct(Event::DEACTIVATE);
    dispatchEvent(e);
}

void Stage::onResize(int width, int height) {
    if (width == stageWidth && height == stageHeight) return;
    // The new size is in place before listeners run, since they lay things out by reading it from
    // the stage.
    stageWidth = width;
    stageHeight = height;
    Event e;
    e.construct(Event::RESIZE);
    dispatchEvent(e);
}

// Creates the renderer on first use, so a stage that is never drawn has none. After
// releaseGraphics() the next call makes a fresh one.
GLRenderer& Stage::renderer() {
    if (!renderer_) renderer_ = std::make_unique<GLRenderer>();
    return *renderer_;
}

void Stage::render() {
    renderer().renderStage(*this, false);
}

Ref<BitmapData> Stage::renderToBitmapData() {
    return renderer().renderStageToBitmap(*this);
}

void Stage::saveScreenshot(const std::string& path) {
    // Renders the stage anew for the picture instead of reading back the last frame shown.
    renderToBitmapData()->savePNG(path);
}

void Stage::releaseGraphics() {
    renderer_.reset();
}

} // namespace display
