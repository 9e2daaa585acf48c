/*
 * Sends a web address to the replacement held in opener() when one is set, and otherwise to SDL,
 * whose refusal is traced and returned as false.
 */
#include "platform/app/Browser.h"

#include <SDL.h>

#include <utility>

#include "runtime/Error.h"

namespace app {
namespace {
std::function<bool(const std::string&)>& opener() {
    static std::function<bool(const std::string&)> current;
    return current;
}
} // namespace

bool openURL(const std::string& url) {
    if (opener()) return opener()(url);
    if (SDL_OpenURL(url.c_str()) == 0) return true;
    TRACE("Could not open ", url, ": ", SDL_GetError());
    return false;
}

void setURLOpener(std::function<bool(const std::string&)> replacement) {
    opener() = std::move(replacement);
}

} // namespace app
