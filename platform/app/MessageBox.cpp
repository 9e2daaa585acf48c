#include "platform/app/MessageBox.h"

#include <SDL.h>

#include <cstdlib>
#include <iostream>
#include <string_view>

#include "platform/app/Application.h"
#include "platform/app/Window.h"
#include "runtime/Error.h"

namespace app {

namespace {

bool haveDisplay() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy"))
        return false;
#if defined(__linux__)
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
#else
    return true;
#endif
}

} // namespace

void showMessageBox(const std::string& caption, const std::string& text) {
    if (haveDisplay()) {
        Application* app = Application::current();
        SDL_Window* parent = app && app->window() ? app->window()->sdlWindow() : nullptr;
        if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), parent) == 0)
            return;
    }
    std::cerr << caption << ": " << text << std::endl;
}

void installFatalHandler() {
    rt::setFatalHandler([](const std::string& message) { showMessageBox("Error", message); });
}

} // namespace app
