/*
 * Relays load progress to the display object and runs the completion callback once, when loading
 * has ended and the display object no longer holds it back. Both start() and onUnload() lead to
 * startOnce(), so either may come last.
 */
#include "platform/display/Preloader.h"

#include "platform/display/ProgressEvent.h"

namespace display {

void Preloader::construct(Stage* stage, const Ref<Sprite>& displayObject, std::function<void()> complete) {
    stage_ = stage;
    display = displayObject;
    onComplete = std::move(complete);
    if (!display) return;
    // The listener holds only a weak reference, so it does not keep the preloader alive.
    display->addEventListener(Event::UNLOAD, ListenerKey::of(this, &Preloader::onUnload),
                              [weak = weak_from_this()](Event&) {
                                  if (auto self = std::static_pointer_cast<Preloader>(weak.lock()))
                                      self->onUnload();
                              });
    if (stage_) stage_->addChild(display);
}

void Preloader::update(Float loaded, Float total) {
    bytesLoaded = loaded;
    bytesTotal = total;
    if (display)
        display->dispatchEvent(make<ProgressEvent>(ProgressEvent::PROGRESS, false, false, loaded, total));
}

void Preloader::start() {
    if (loaded_) return;
    // Set before the dispatch, so an "unload" sent from inside a "complete" listener already
    // starts the application.
    loaded_ = true;
    const bool prevented = display && !display->dispatchEvent(make<Event>(Event::COMPLETE, false, true));
    if (!prevented || unloaded_) startOnce();
}

void Preloader::onUnload() {
    unloaded_ = true;
    if (display) {
        display->removeEventListener(Event::UNLOAD, ListenerKey::of(this, &Preloader::onUnload));
        if (auto parent = display->get_parent()) parent->removeChild(display);
    }
    if (loaded_) startOnce();
}

void Preloader::startOnce() {
    if (started_) return;
    started_ = true;
    // Moved to a local so that the function being run survives if the callback releases this
    // object.
    auto complete = std::move(onComplete); // it may replace the preloader
    onComplete = nullptr;
    if (complete) complete();
}

} // namespace display
