#pragma once
// The root of the display list. It receives what the application layer delivers
// (app::EventSink) and turns it into display events, and it renders the display list
// into the current GL context.
//
// Sections: stage settings, focus and pointer, application events, rendering.

#include <functional>
#include <memory>
#include <vector>

#include "platform/app/EventSink.h"
#include "platform/display/DisplayObjectContainer.h"

namespace app {
class Application;
class Window;
} // namespace app

namespace display {

class BitmapData;
class GLRenderer;

enum class StageScaleMode { NO_SCALE, SHOW_ALL, EXACT_FIT, NO_BORDER };
enum class StageAlign { TOP_LEFT, TOP, TOP_RIGHT, LEFT, CENTER, RIGHT, BOTTOM_LEFT, BOTTOM, BOTTOM_RIGHT };
enum class StageDisplayState { NORMAL, FULL_SCREEN, FULL_SCREEN_INTERACTIVE };

class Stage : public DisplayObjectContainer, public app::EventSink {
public:
    // Stage settings.
    Int stageWidth = 0, stageHeight = 0;
    Float frameRate = 60;
    uint32_t color = 0xffffffff; // background, ARGB
    StageScaleMode scaleMode = StageScaleMode::NO_SCALE;
    StageAlign align = StageAlign::TOP_LEFT;
    StageDisplayState displayState = StageDisplayState::NORMAL;
    // Pointer position in stage pixels, as last reported.
    Float stageMouseX = 0, stageMouseY = 0;
    // The keys down as the window last gained the focus, set before "activate" goes out.
    std::vector<app::KeyInfo> keysDownAtFocus;
    // Render the display list after every "enterFrame" (needs a current GL 3.3 context).
    bool renderOnFrame = false;

    // The application layer's hooks: the window follows these settings when they change.
    std::function<void(Float)> frameRateChanged;
    std::function<void(StageDisplayState)> displayStateChanged;
    // The engine's hook: whether input taken has yet to reach its screens (inputWaiting).
    std::function<bool()> inputUnseen;

    Stage();
    ~Stage() override;
    void construct(Int width, Int height, uint32_t color = 0xffffffff);

    Float set_frameRate(Float value);
    StageDisplayState set_displayState(StageDisplayState value);
    uint32_t set_color(uint32_t value) { return color = value; }

    // Focus and pointer. Keyboard events go to the focus (or the stage) and bubble up.
    InteractiveObject* get_focus() const;
    InteractiveObject* set_focus(InteractiveObject* value);
    // The focus leaves an object that leaves the stage.
    void forgetFocusIn(DisplayObject* removed);
    // The interactive object under a stage point (the stage when nothing else is hit).
    InteractiveObject* objectUnder(Float stageX, Float stageY);

    // Application events.
    void onFrame() override;
    void onKeyDown(const app::KeyInfo& key) override;
    void onKeyUp(const app::KeyInfo& key) override;
    void onTextInput(const std::string& utf8) override;
    void onMouseDown(app::MouseButton button, double x, double y) override;
    void onMouseUp(app::MouseButton button, double x, double y) override;
    void onMouseMove(double x, double y) override;
    void onMouseWheel(double delta) override;
    void onMouseLeave() override;
    void onFocusGained(const std::vector<app::KeyInfo>& keysDown) override;
    void onFocusLost() override;
    void onResize(int width, int height) override;
    void onTouchBegin(int id, double x, double y) override;
    void onTouchMove(int id, double x, double y) override;
    void onTouchEnd(int id, double x, double y) override;
    // Game controllers go to the GameInput service.
    void onGamepadAdded(int id, const std::string& name) override;
    void onGamepadRemoved(int id) override;
    void onGamepadButton(int id, int button, bool down) override;
    void onGamepadAxis(int id, int axis, double value) override;
    bool inputWaiting() const override { return inputUnseen && inputUnseen(); }

    // Makes this stage the application's event sink and the stage of Lib::current(): the
    // stage's frame rate paces the application, its display state drives the window's full
    // screen, and each frame is rendered into the window and shown. The GL objects go when
    // the application exits.
    void attach(app::Application& application);

    // "enterFrame" to every object on the stage that listens for it, stage first.
    void broadcastEnterFrame();

    // Rendering into the current GL context's bound framebuffer (stage size).
    void render();
    // Renders into an offscreen target of stage size and reads it back.
    Ref<BitmapData> renderToBitmapData();
    // A screenshot of the stage as PNG.
    void saveScreenshot(const std::string& path);
    // Drops every GL object (call while the context is still current, before it goes away).
    void releaseGraphics();
    GLRenderer& renderer();

private:
    void dispatchMouse(const char* type, InteractiveObject* target, Float x, Float y, int delta = 0);
    // "mouseOut" to the object the pointer was over and "mouseOver" to target, when they differ.
    void pointerOver(InteractiveObject* target, Float x, Float y);
    void dispatchKey(const char* type, const app::KeyInfo& key);
    void dispatchTouch(const char* type, int id, Float x, Float y);

    WeakRef<InteractiveObject> focus_;
    InteractiveObject* focusRaw_ = nullptr;
    WeakRef<InteractiveObject> pressTarget_;
    WeakRef<InteractiveObject> overTarget_;
    bool buttonDown_ = false;
    std::unique_ptr<GLRenderer> renderer_;
    app::Application* application_ = nullptr;
};

} // namespace display
