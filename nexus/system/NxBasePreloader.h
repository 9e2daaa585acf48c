#pragma once
// A loading screen with a minimum display time: each frame its look is updated with the
// loading fraction, held back so that it never runs ahead of the minimum time, and once
// loading is done and the time has passed it lets go ("unload") and destroys its look.
// Time is the application clock, so a headless run drives it.

#include <functional>

#include "nexus/system/DefaultPreloader.h"
#include "platform/display/Bitmap.h"

namespace display {
class Stage;
}

class NxBasePreloader : public DefaultPreloader {
public:
    Float minDisplayTime = 0; // seconds
    Float _percent = 0;
    Int _width = 0;
    Int _height = 0;
    Bool _loaded = false;
    Bool _destroyed = false;
    Float _startTime = 0; // milliseconds

    void construct(Float minDisplayTime = 0);

    void onInit() override;
    void onLoaded() override;
    void onUpdate(Int bytesLoaded, Int bytesTotal) override;

    // Hooks of the look.
    virtual void create() {}
    virtual void destroy() {}
    virtual void update(Float fraction);

    void onEnterFrame();
    // A bitmap of an embedded bitmap class, handed to init at once.
    Ref<display::Bitmap> createBitmap(const char* bitmapClass,
                                      const std::function<void(display::Bitmap&)>& init);

    // The application clock in milliseconds.
    static Float now();

private:
    // Where onEnterFrame listens.
    std::weak_ptr<display::Stage> _frameStage;
};
