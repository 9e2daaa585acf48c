#pragma once
// The display object of the loading screen: turns the platform's loading events ("progress",
// the cancelable "complete") into three hooks, and lets go of the loading screen by
// dispatching "unload".

#include "platform/display/Sprite.h"
#include "runtime/Numbers.h"

namespace display {
class Event;
}

class DefaultPreloader : public display::Sprite {
public:
    void construct();

    virtual void onInit() {}
    virtual void onLoaded();
    virtual void onUpdate(Int bytesLoaded, Int bytesTotal);

    void onAddedToStage();
    void onProgress(display::Event& event);
    void onComplete(display::Event& event);
};
