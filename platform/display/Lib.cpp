/*
 * Builds the root sprite on first use and hands out the same one afterwards, and reads the time
 * from the application's clock or else from a steady clock.
 */
#include "platform/display/Lib.h"

#include <chrono>

#include "platform/app/Application.h"
#include "platform/display/Sprite.h"

namespace display {

Ref<Sprite> Lib::current() {
    static Ref<Sprite> root = make<Sprite>();
    return root;
}

Int Lib::getTimer() {
    if (app::Application* a = app::Application::current()) return static_cast<Int>(a->clock().millis());
    // Set by the first call that finds no application, not at program start.
    static const auto start = std::chrono::steady_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return static_cast<Int>(ms.count());
}

} // namespace display
