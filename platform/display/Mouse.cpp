/*
 * Records the requested cursor visibility in a shared flag, then forwards it to the current
 * application's window; without one, only the flag changes.
 */
#include "platform/display/Mouse.h"

#include "platform/app/Application.h"
#include "platform/app/Window.h"

namespace display {

bool Mouse::visible_ = true;

static void apply(bool visible) {
    if (app::Application* a = app::Application::current())
        if (app::Window* w = a->window()) w->setCursorVisible(visible);
}

void Mouse::show() {
    visible_ = true;
    apply(true);
}

void Mouse::hide() {
    visible_ = false;
    apply(false);
}

} // namespace display
