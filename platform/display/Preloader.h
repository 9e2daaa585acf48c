#pragma once
// The loading screen protocol. While the asset libraries load, the preloader's display object
// sits on the stage and receives "progress" events; once the libraries are registered it
// receives one cancelable "complete". The application starts at once when the display object
// lets "complete" through; when it prevents it, the application starts once the display
// object has also dispatched "unload" (whichever comes last), and the display object leaves
// the stage on "unload".

#include <functional>

#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"

namespace display {

class Preloader : public rt::Object {
public:
    Ref<Sprite> display;
    Float bytesLoaded = 0;
    Float bytesTotal = 0;

    // Runs once, when the application may start; it may replace the preloader.
    std::function<void()> onComplete;

    // Adds the display object to the stage.
    void construct(Stage* stage, const Ref<Sprite>& display, std::function<void()> onComplete = nullptr);

    // Loading progress, in the loader's own units.
    void update(Float loaded, Float total);
    // The libraries are registered.
    void start();
    bool started() const { return started_; }

private:
    void onUnload();
    void startOnce();

    Stage* stage_ = nullptr;
    bool loaded_ = false, unloaded_ = false, started_ = false;
};

} // namespace display
