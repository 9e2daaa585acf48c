/*
 * Runs a loading screen frame by frame until loading is marked done and the minimum time has
 * passed. onInit() builds the look and listens for frames; onLoaded() only sets the state that
 * onEnterFrame() reads, and the final frame dispatches "unload" through the base class.
 */
#include "nexus/system/NxBasePreloader.h"

#include "nexus/graphics/NxBitmapClass.h"
#include "platform/app/Application.h"
#include "platform/display/Event.h"
#include "platform/display/Lib.h"
#include "platform/display/Stage.h"

void NxBasePreloader::construct(Float minTime) {
    _loaded = false;
    _destroyed = false;
    _percent = 0;
    DefaultPreloader::construct();
    minDisplayTime = minTime;
    _startTime = now();
    // Marks loading as done from the start, so the minimum time alone decides how long the screen
    // stays.
    NxBasePreloader::onLoaded();
}

Float NxBasePreloader::now() {
    if (app::Application* a = app::Application::current()) return a->clock().nowMs();
    return display::Lib::getTimer();
}

void NxBasePreloader::onInit() {
    display::Stage* stage = get_stage();
    if (stage) {
        stage->scaleMode = display::StageScaleMode::NO_SCALE;
        stage->align = display::StageAlign::TOP_LEFT;
    }
    create();
    if (stage)
        stage->addEventListener(
            display::Event::ENTER_FRAME, display::ListenerKey::of(this, &NxBasePreloader::onEnterFrame),
            [weak = std::weak_ptr<NxBasePreloader>(selfAs<NxBasePreloader>())](display::Event&) {
                if (auto self = weak.lock()) self->onEnterFrame();
            });
    // Remembered weakly so that the listener can be removed from the very stage it was added to.
    if (stage) _frameStage = std::static_pointer_cast<display::Stage>(stage->shared_from_this());
}

void NxBasePreloader::onLoaded() {
    _loaded = true;
    _percent = 1;
}

// Byte counts do not move the fraction; _percent changes in construct() and onLoaded() only.
void NxBasePreloader::onUpdate(Int, Int) {}

void NxBasePreloader::update(Float) {}

void NxBasePreloader::onEnterFrame() {
    const Float minMs = minDisplayTime * 1000;
    // With a minimum of 2 seconds, 500 ms gives 0.25, and update() receives that instead of 1.
    // With no minimum this divides by zero, so both uses below test minMs first.
    const Float shown = (now() - _startTime) / minMs;
    Float fraction = _percent;
    if (minMs > 0 && fraction > shown) fraction = shown;
    if (!_destroyed) update(fraction);
    if (_loaded && (minMs <= 0 || shown >= 1)) {
        if (auto stage = _frameStage.lock())
            stage->removeEventListener(display::Event::ENTER_FRAME,
                                       display::ListenerKey::of(this, &NxBasePreloader::onEnterFrame));
        _frameStage.reset();
        // Qualified, because this class's own onLoaded() only sets the flags and would not
        // dispatch "unload".
        DefaultPreloader::onLoaded();
        destroy();
        _destroyed = true;
    }
}

Ref<display::Bitmap> NxBasePreloader::createBitmap(const char* bitmapClass,
                                                   const std::function<void(display::Bitmap&)>& init) {
    Ref<display::BitmapData> data = NxBitmapClass::create(bitmapClass);
    // A pack without the image still shows the rest of the screen.
    if (!data) data = make<display::BitmapData>(64, 64, true, 0);
    auto bitmap = make<display::Bitmap>(data);
    if (init) init(*bitmap);
    return bitmap;
}
