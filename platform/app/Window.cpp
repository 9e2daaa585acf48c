#include "platform/app/Window.h"

#include <SDL.h>

#include <algorithm>
#include <epoxy/gl.h>

#include "platform/app/LostWindowWatch.h"
#include "runtime/Error.h"

namespace app {

namespace {
[[noreturn]] void fail(const std::string& what) {
    throw rt::Error(what + ": " + SDL_GetError());
}
} // namespace

Window::Window(const WindowAttributes& a) {
    // SDL counts these starts, so each failure path below and the destructor give back exactly one
    // with SDL_QuitSubSystem.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) fail("Cannot start the video system");

    // The attributes are global to SDL and are read as the window and context are made: they are
    // reset so that no earlier setting leaks in, and must be set before SDL_CreateWindow.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // A depth of 32 asks for 8 bits per colour and 8 of alpha, 24 for 8 and no alpha, 16 for 5 and
    // no alpha.
    int channel = a.colorDepth >= 24 ? 8 : 5;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, a.colorDepth >= 32 ? 8 : 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, a.depth ? 24 : 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, a.stencil ? 8 : 0);
    // 4 asks for one multisample buffer with 4 samples; 0 or a negative count turns both settings
    // off.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, a.antialiasing > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, a.antialiasing > 0 ? a.antialiasing : 0);

    Uint32 flags = SDL_WINDOW_OPENGL;
    if (a.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (a.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (a.borderless) flags |= SDL_WINDOW_BORDERLESS;
    if (a.hidden) flags |= SDL_WINDOW_HIDDEN;
    if (a.alwaysOnTop) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    if (a.maximized) flags |= SDL_WINDOW_MAXIMIZED;
    if (a.minimized) flags |= SDL_WINDOW_MINIMIZED;
    if (a.allowHighDPI) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    int x = a.x ? *a.x : SDL_WINDOWPOS_UNDEFINED;
    int y = a.y ? *a.y : SDL_WINDOWPOS_UNDEFINED;

    window_ = SDL_CreateWindow(a.title.c_str(), x, y, a.width, a.height, flags);
    if (!window_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        fail("Cannot open the window");
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        // Copied before the teardown calls, which may replace SDL's error text.
        std::string error = SDL_GetError();
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw rt::Error("Cannot create an OpenGL 3.3 context: " + error);
    }
    // Creating the context also made it current, so this is its own version: 3.2 gives 32 and is
    // refused.
    if (epoxy_gl_version() < 33) {
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw rt::Error("Cannot create an OpenGL 3.3 context: the driver offers an older version");
    }
    // Made once nothing after it fails by exception here, so the paths above have no watch to
    // release.
    lostWatch_ = std::make_unique<LostWindowWatch>(window_);
    SDL_GL_SetSwapInterval(a.vsync ? 1 : 0);
    // Typed text reaches the game only while a text field asks for it.
    SDL_StopTextInput();
}

// window_, context_ and lostWatch_ stay null. Sides are raised to at least 1, so 0 x -5 becomes 1
// x 1, and an unset position becomes 0.
Window::Window(const WindowAttributes& a, HeadlessTag)
    : headless_(true), title_(a.title), x_(a.x.value_or(0)), y_(a.y.value_or(0)),
      width_(std::max(1, a.width)), height_(std::max(1, a.height)) {}

// The constructor is private, out of std::make_unique's reach, hence the plain new.
std::unique_ptr<Window> Window::headless(const WindowAttributes& attributes) {
    return std::unique_ptr<Window>(new Window(attributes, HeadlessTag{}));
}

Window::~Window() {
    if (headless_) return;
    // With the connection to the display gone, tearing down would wait for answers that never
    // come (hiding the window waits for its unmap): what it holds goes with the process.
    if (lostWatch_ && lostWatch_->disconnected()) return;
    if (context_) {
        // A vanished window has no drawable to make current; deleting the context frees the fences.
        if (!lost()) {
            // Fences can only be deleted with their context current, and another may have been
            // made current since.
            makeCurrent();
            dropFrameFences();
        }
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    }
    if (window_) SDL_DestroyWindow(window_);
    // Has to come before the video system quits, while there is still a connection to answer.
    if (lostWatch_) lostWatch_->settle();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::string Window::title() const {
    if (headless_) return title_;
    return SDL_GetWindowTitle(window_);
}
void Window::setTitle(const std::string& title) {
    if (headless_) {
        title_ = title;
        return;
    }
    SDL_SetWindowTitle(window_, title.c_str());
}

int Window::x() const {
    if (headless_) return x_;
    int x = 0;
    SDL_GetWindowPosition(window_, &x, nullptr);
    return x;
}
int Window::y() const {
    if (headless_) return y_;
    int y = 0;
    SDL_GetWindowPosition(window_, nullptr, &y);
    return y;
}
void Window::move(int x, int y) {
    if (headless_) {
        x_ = x;
        y_ = y;
        // A move to the place it already has is recorded too.
        moves_.emplace_back(x, y);
        return;
    }
    SDL_SetWindowPosition(window_, x, y);
}

int Window::width() const {
    if (headless_) return width_;
    int w = 0;
    SDL_GetWindowSize(window_, &w, nullptr);
    return w;
}
int Window::height() const {
    if (headless_) return height_;
    int h = 0;
    SDL_GetWindowSize(window_, nullptr, &h);
    return h;
}
void Window::resize(int width, int height) {
    if (width < 1 || height < 1) return;
    if (headless_) {
        width_ = width;
        height_ = height;
        return;
    }
    SDL_SetWindowSize(window_, width, height);
}

DisplayMode Window::displayMode() const {
    if (headless_) return {HeadlessDisplayMode.width, HeadlessDisplayMode.height, standInRefreshRate_};
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    // A failed lookup gives the all-zero mode, so callers must be ready for a width or height of
    // 0, not just an unknown rate.
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return {};
    return {mode.w, mode.h, mode.refresh_rate};
}

void Window::setStandInRefreshRate(int hz) {
    if (headless_) standInRefreshRate_ = std::max(hz, 0);
}

int Window::drawableWidth() const {
    if (headless_) return width_;
    int w = 0;
    SDL_GL_GetDrawableSize(window_, &w, nullptr);
    return w;
}
int Window::drawableHeight() const {
    if (headless_) return height_;
    int h = 0;
    SDL_GL_GetDrawableSize(window_, nullptr, &h);
    return h;
}

bool Window::fullscreen() const {
    if (headless_) return false;
    return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}
void Window::setFullscreen(bool on) {
    if (headless_) return;
    // Also protects the saved size: a second call with true would otherwise store the full-screen
    // size as the windowed one.
    if (on == fullscreen()) return;
    if (on) {
        SDL_GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        // A window that was opened in full screen has no saved size (windowedWidth_ is 0), and
        // none is forced on it.
        SDL_SetWindowFullscreen(window_, 0);
        // Not every video driver gives the window its size back.
        if (windowedWidth_ > 0) SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
    }
}

void Window::setCursorVisible(bool visible) {
    if (headless_) return;
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void Window::startTextInput() {
    if (headless_) {
        textInput_ = true;
        return;
    }
    SDL_StartTextInput();
}
void Window::stopTextInput() {
    if (headless_) {
        textInput_ = false;
        return;
    }
    SDL_StopTextInput();
}
bool Window::textInputActive() const {
    if (headless_) return textInput_;
    return SDL_IsTextInputActive() == SDL_TRUE;
}

int Window::glVersion() const {
    if (headless_) return 0;
    return epoxy_gl_version();
}
void Window::makeCurrent() {
    // A window destroyed from outside has no drawable: binding one would fail in the driver.
    if (headless_ || lost()) return;
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
}
// Each swap waits for the fence left two swaps ago and puts its own in that slot. Swaps 1 and 2
// fill slots 0 and 1 without waiting; swap 3 waits for frame 1 in slot 0 and stores frame 3 there,
// leaving frames 2 and 3 in flight. The context must be current.
void Window::swap() {
    if (headless_) return;
    SDL_GL_SwapWindow(window_);
    ++framesSwapped_;
    // Bounded: a driver that stops drawing (a lost device) costs one second, never a hang.
    constexpr GLuint64 waitNs = 1'000'000'000;
    void*& slot = frameFences_[nextFence_];
    if (slot) {
        GLsync fence = static_cast<GLsync>(slot);
        // The flush bit sends the fence on its way to the GPU; a fence still sitting in the
        // command queue could only time out.
        const GLenum waited = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, waitNs);
        if (waited == GL_ALREADY_SIGNALED || waited == GL_CONDITION_SATISFIED)
            framesFinished_ = std::max(framesFinished_, fenceFrames_[nextFence_]);
        // Deleted even after a timeout. Its frame then counts as unfinished until a later fence
        // signals, which covers all frames before it.
        glDeleteSync(fence);
    }
    // Placed after the swap and after framesSwapped_ was raised, so it signals once this frame's
    // commands are done and carries this frame's number.
    slot = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    fenceFrames_[nextFence_] = framesSwapped_;
    nextFence_ = (nextFence_ + 1) % 2;
}

// Polls without waiting. The slots are not in frame order (slot 0 may hold frame 3 and slot 1
// frame 2), hence the maximum: with 3 swapped and only frame 2 signalled, the result is 1.
uint64_t Window::framesInFlight() {
    if (headless_) return 0;
    for (int i = 0; i < 2; ++i) {
        if (!frameFences_[i]) continue;
        GLint status = GL_UNSIGNALED;
        glGetSynciv(static_cast<GLsync>(frameFences_[i]), GL_SYNC_STATUS, 1, nullptr, &status);
        if (status == GL_SIGNALED) framesFinished_ = std::max(framesFinished_, fenceFrames_[i]);
    }
    return framesSwapped_ - framesFinished_;
}

// Needs the context current. Slots are set to null so that no later look finds a deleted fence.
void Window::dropFrameFences() {
    for (void*& slot : frameFences_) {
        if (slot) glDeleteSync(static_cast<GLsync>(slot));
        slot = nullptr;
    }
}

bool Window::waitForInput(double timeoutMs) {
    return !headless_ && lostWatch_ && lostWatch_->waitForInput(timeoutMs);
}

void Window::settle() {
    if (!headless_ && lostWatch_) lostWatch_->settle();
}

bool Window::checkLost() {
    return lostWatch_ && lostWatch_->checkLost();
}

bool Window::lost() const {
    return lostWatch_ && lostWatch_->lost();
}

unsigned Window::id() const {
    if (headless_) return 0;
    return SDL_GetWindowID(window_);
}

} // namespace app
