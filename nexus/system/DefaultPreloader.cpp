/*
 * Drives a loading screen from stage and loading events. Construction only waits to be added to
 * the stage; that event runs onInit(), reports zero progress and then registers for progress and
 * completion. Completion cancels the platform's default action and calls onLoaded(), which
 * dispatches "unload" unless a subclass overrides it to do so later.
 */
#include "nexus/system/DefaultPreloader.h"

#include "platform/display/ProgressEvent.h"
#include "runtime/Numbers.h"

namespace {

// Listeners hold the preloader weakly: the platform may drop it while they are registered.
template <class Fn> display::Listener weakListener(DefaultPreloader* self, Fn fn) {
    // The closure locks the pointer for the length of the call, so the preloader cannot go away
    // inside its own handler.
    return [weak = std::weak_ptr<DefaultPreloader>(self->selfAs<DefaultPreloader>()), fn](display::Event& e) {
        if (auto p = weak.lock()) fn(*p, e);
    };
}

} // namespace

void DefaultPreloader::construct() {
    display::Sprite::construct();
    addEventListener(display::Event::ADDED_TO_STAGE,
                     display::ListenerKey::of(this, &DefaultPreloader::onAddedToStage),
                     weakListener(this, [](DefaultPreloader& p, display::Event&) { p.onAddedToStage(); }));
}

void DefaultPreloader::onAddedToStage() {
    // Removed at once, so being added to a stage again does not initialise twice.
    removeEventListener(display::Event::ADDED_TO_STAGE,
                        display::ListenerKey::of(this, &DefaultPreloader::onAddedToStage));
    // Runs before the first onUpdate(), so a subclass can build here what its updates will draw
    // on.
    onInit();
    // The platform reports its byte counts through the progress events alone.
    onUpdate(0, 0);
    addEventListener(display::ProgressEvent::PROGRESS,
                     display::ListenerKey::of(this, &DefaultPreloader::onProgress),
                     weakListener(this, [](DefaultPreloader& p, display::Event& e) { p.onProgress(e); }));
    addEventListener(display::Event::COMPLETE, display::ListenerKey::of(this, &DefaultPreloader::onComplete),
                     weakListener(this, [](DefaultPreloader& p, display::Event& e) { p.onComplete(e); }));
}

void DefaultPreloader::onProgress(display::Event& event) {
    auto* progress = dynamic_cast<display::ProgressEvent*>(&event);
    if (!progress) return;
    onUpdate(rt::floatToInt(progress->bytesLoaded), rt::floatToInt(progress->bytesTotal));
}

void DefaultPreloader::onComplete(display::Event& event) {
    // Cancelling the event keeps the loading screen up until "unload" is dispatched.
    event.preventDefault();
    removeEventListener(display::ProgressEvent::PROGRESS,
                        display::ListenerKey::of(this, &DefaultPreloader::onProgress));
    removeEventListener(display::Event::COMPLETE,
                        display::ListenerKey::of(this, &DefaultPreloader::onComplete));
    onLoaded();
}

void DefaultPreloader::onLoaded() {
    dispatchEvent(make<display::Event>(display::Event::UNLOAD, false, false));
}

void DefaultPreloader::onUpdate(Int, Int) {}
