#include "platform/app/Window.h"

#include <SDL.h>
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
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) fail("Cannot start the video system");

    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    int channel = a.colorDepth >= 24 ? 8 : 5;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, a.colorDepth >= 32 ? 8 : 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, a.depth ? 24 : 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, a.stencil ? 8 : 0);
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
        std::string error = SDL_GetError();
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw rt::Error("Cannot create an OpenGL 3.3 context: " + error);
    }
    if (epoxy_gl_version() < 33) {
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw rt::Error("Cannot create an OpenGL 3.3 context: the driver offers an older version");
    }
    lostWatch_ = std::make_unique<LostWindowWatch>(window_);
    SDL_GL_SetSwapInterval(a.vsync ? 1 : 0);
    // Typed text reaches the game only while a text field asks for it.
    SDL_StopTextInput();
}

Window::~Window() {
    if (context_) {
        // A vanished window has no drawable to make current; deleting the context frees the fences.
        if (!lost()) {
            makeCurrent();
            dropFrameFences();
        }
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    }
    if (window_) SDL_DestroyWindow(window_);
    if (lostWatch_) lostWatch_->settle();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::string Window::title() const {
    return SDL_GetWindowTitle(window_);
}
void Window::setTitle(const std::string& title) {
    SDL_SetWindowTitle(window_, title.c_str());
}

int Window::x() const {
    int x = 0;
    SDL_GetWindowPosition(window_, &x, nullptr);
    return x;
}
int Window::y() const {
    int y = 0;
    SDL_GetWindowPosition(window_, nullptr, &y);
    return y;
}
void Window::move(int x, int y) {
    SDL_SetWindowPosition(window_, x, y);
}

int Window::width() const {
    int w = 0;
    SDL_GetWindowSize(window_, &w, nullptr);
    return w;
}
int Window::height() const {
    int h = 0;
    SDL_GetWindowSize(window_, nullptr, &h);
    return h;
}
void Window::resize(int width, int height) {
    SDL_SetWindowSize(window_, width, height);
}

int Window::drawableWidth() const {
    int w = 0;
    SDL_GL_GetDrawableSize(window_, &w, nullptr);
    return w;
}
int Window::drawableHeight() const {
    int h = 0;
    SDL_GL_GetDrawableSize(window_, nullptr, &h);
    return h;
}

bool Window::fullscreen() const {
    return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}
void Window::setFullscreen(bool on) {
    if (on == fullscreen()) return;
    if (on) {
        SDL_GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(window_, 0);
        // Not every video driver gives the window its size back.
        if (windowedWidth_ > 0) SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
    }
}

void Window::setCursorVisible(bool visible) {
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void Window::startTextInput() {
    SDL_StartTextInput();
}
void Window::stopTextInput() {
    SDL_StopTextInput();
}
bool Window::textInputActive() const {
    return SDL_IsTextInputActive() == SDL_TRUE;
}

int Window::glVersion() const {
    return epoxy_gl_version();
}
void Window::makeCurrent() {
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
}
void Window::swap() {
    SDL_GL_SwapWindow(window_);
    // Bounded: a driver that stops drawing (a lost device) costs one second, never a hang.
    constexpr GLuint64 waitNs = 1'000'000'000;
    void*& slot = frameFences_[nextFence_];
    if (slot) {
        GLsync fence = static_cast<GLsync>(slot);
        glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, waitNs);
        glDeleteSync(fence);
    }
    slot = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    nextFence_ = (nextFence_ + 1) % 2;
}

void Window::dropFrameFences() {
    for (void*& slot : frameFences_) {
        if (slot) glDeleteSync(static_cast<GLsync>(slot));
        slot = nullptr;
    }
}

bool Window::lost() const {
    return lostWatch_ && lostWatch_->lost();
}

unsigned Window::id() const {
    return SDL_GetWindowID(window_);
}

} // namespace app
