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

    // Adds the display object to the stage; start runs once, when the application may start.
    void construct(Stage* stage, const Ref<Sprite>& display, std::function<void()> start);

    void progress(Float loaded, Float total);
    // The libraries are registered.
    void complete();
    bool started() const { return started_; }

private:
    void onUnload();
    void startOnce();

    Stage* stage_ = nullptr;
    std::function<void()> start_;
    bool loaded_ = false, unloaded_ = false, started_ = false;
};

} // namespace display
