/*
 * Turns SDL performance counter ticks into fractional milliseconds.
 */
#include "platform/app/Clock.h"

#include <SDL.h>

namespace app {

PerformanceClock::PerformanceClock()
    : start_(SDL_GetPerformanceCounter()),
      ticksPerMs_(static_cast<double>(SDL_GetPerformanceFrequency()) / 1000.0) {}

double PerformanceClock::nowMs() const {
    // Subtracting as integers first keeps small differences exact on a large counter.
    return static_cast<double>(SDL_GetPerformanceCounter() - start_) / ticksPerMs_;
}

} // namespace app
