/*
 * Reads and writes SDL's clipboard when a real video driver is running, and otherwise a string
 * that lives in this process.
 */
#include "platform/app/Clipboard.h"

#include <SDL.h>

#include <cstring>

namespace app {

bool Clipboard::systemClipboard() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

std::string& Clipboard::processText() {
    static std::string text;
    return text;
}

std::string Clipboard::getText() {
    if (!systemClipboard()) return processText();
    char* text = SDL_GetClipboardText();
    if (!text) return {};
    // SDL allocated this text, so it is copied first and then released with SDL_free.
    std::string copy(text);
    SDL_free(text);
    return copy;
}

void Clipboard::setText(const std::string& utf8) {
    if (!systemClipboard() || SDL_SetClipboardText(utf8.c_str()) != 0) processText() = utf8;
}

} // namespace app
