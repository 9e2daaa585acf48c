#pragma once
// The one window and its OpenGL 3.3 core context (32-bit colour, depth and stencil),
// whose functions are loaded through libepoxy. Made by Application::createWindow.
//
// The headless driver has a stand-in (Window::headless) with no system window behind it: it
// keeps the place and size asked for, records every move, reports a fixed display mode and
// draws nothing.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct SDL_Window;

namespace app {

class LostWindowWatch;

struct WindowAttributes {
    std::string title;
    int width = 1280;
    int height = 720;
    std::optional<int> x, y; // unset: the system places the window
    bool resizable = true;
    bool fullscreen = false;
    bool borderless = false;
    bool hidden = false;
    bool alwaysOnTop = false;
    bool maximized = false;
    bool minimized = false;
    bool allowHighDPI = false;
    // Context
    int colorDepth = 32;
    bool depth = true;
    bool stencil = true;
    int antialiasing = 0; // samples; 0 is none
    bool vsync = false;
};

// The mode of a display: its size in pixels and refresh rate in Hz (0 when unknown).
struct DisplayMode {
    int width = 0;
    int height = 0;
    int refreshRate = 0;
};

class Window {
public:
    // The display mode the headless stand-in reports.
    static constexpr DisplayMode HeadlessDisplayMode{1920, 1080, 60};

    explicit Window(const WindowAttributes& attributes);
    static std::unique_ptr<Window> headless(const WindowAttributes& attributes);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    std::string title() const;
    void setTitle(const std::string& title);

    // Position and size in window coordinates.
    int x() const;
    int y() const;
    void move(int x, int y);
    int width() const;
    int height() const;
    // A side below 1 is refused: nothing changes.
    void resize(int width, int height);
    // The current mode of the display that shows the window, read from the system on each
    // call; the stand-in reports HeadlessDisplayMode with the refresh rate set below.
    DisplayMode displayMode() const;
    // The stand-in's refresh rate in Hz (0: unknown, as systems report it; a negative rate
    // counts as 0). A system window ignores it.
    void setStandInRefreshRate(int hz);
    bool isHeadless() const { return headless_; }
    // The stand-in's moves, in order (none for a system window).
    const std::vector<std::pair<int, int>>& moves() const { return moves_; }
    // The size of the GL framebuffer in pixels.
    int drawableWidth() const;
    int drawableHeight() const;

    // Full screen at the desktop's resolution, or back to the window.
    bool fullscreen() const;
    void setFullscreen(bool on);

    void setCursorVisible(bool visible);

    // Text input for text fields: while on, typed text arrives as onTextInput.
    void startTextInput();
    void stopTextInput();
    bool textInputActive() const;

    // The kind of rendering context: always "opengl", a hardware context.
    std::string contextType() const { return "opengl"; }
    // The context's version as major * 10 + minor (33 for 3.3).
    int glVersion() const;
    void makeCurrent();
    // Shows the frame drawn; waits while two earlier frames are still being drawn.
    void swap();
    // Frames swapped that the driver has not been seen to finish: what closing the window would
    // still have it draw. At most the two a swap leaves in flight, unless a swap's wait gave up.
    uint64_t framesInFlight();

    // Destroyed from outside; the application then exits as on a close request.
    bool lost() const;
    // Waits until the display server has answered everything sent so far, so that the events
    // it sent before are there to read (under X11; elsewhere nothing happens).
    void settle();
    // lost(), after a look for the server's notice of the destruction (LostWindowWatch::checkLost).
    bool checkLost();
    // The frame loop's sleep under X11 (LostWindowWatch::waitForInput): until the display
    // connection has input or timeoutMs has passed. false, without waiting, elsewhere.
    bool waitForInput(double timeoutMs);
    // The X display and window id under X11 (null and 0 otherwise), for the alert box and tests.
    const LostWindowWatch* lostWatch() const { return lostWatch_.get(); }

    SDL_Window* sdlWindow() const { return window_; }
    unsigned id() const;

private:
    struct HeadlessTag {};
    Window(const WindowAttributes& attributes, HeadlessTag);

    bool headless_ = false;
    std::string title_;
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0; // the stand-in's place and size
    int standInRefreshRate_ = HeadlessDisplayMode.refreshRate;
    bool textInput_ = false;
    std::vector<std::pair<int, int>> moves_;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    int windowedWidth_ = 0, windowedHeight_ = 0; // the size before going full screen
    // One fence per frame in flight (GLsync): a swap waits for the frame before last, so a
    // driver that does not block on swaps (the offscreen one) cannot queue frames without end.
    void* frameFences_[2] = {nullptr, nullptr};
    uint64_t fenceFrames_[2] = {0, 0}; // the frame each fence follows, counted from 1
    uint64_t framesSwapped_ = 0, framesFinished_ = 0;
    // Released after the destructor's body, so it absorbs the X errors of the teardown of a
    // window that is gone.
    std::unique_ptr<LostWindowWatch> lostWatch_;
    int nextFence_ = 0;
    void dropFrameFences();
};

} // namespace app
