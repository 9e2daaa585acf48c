#pragma once
// The touch screen (NxG::touches): turns the stage's touch events into touches, keeps the
// touches that are down (or released too recently to retire) in arrival order, and retires
// released ones into a pool that hands the last retired out first.

#include <unordered_map>

#include "nexus/input/INxInputManager.h"
#include "nexus/input/NxStageListeners.h"
#include "nexus/input/touch/NxTouch.h"
#include "runtime/Array.h"

namespace display {
class TouchEvent;
}

class NxTouchManager : public rt::Object, public INxInputManager {
    RT_CLASS(NxTouchManager)

    // The platform's number of simultaneous touch points, as the last manager made found it.
    static Int maxTouchPoints;

    ArrayRef<Ref<NxTouch>> list;
    ArrayRef<Ref<NxTouch>> _inactiveTouches;
    std::shared_ptr<std::unordered_map<Int, Ref<NxTouch>>> _touchesCache; // list's touches by id

    void construct();

    void handleTouchBegin(display::TouchEvent& event);
    void handleTouchMove(display::TouchEvent& event);
    void handleTouchEnd(display::TouchEvent& event);

    void update() override;
    // Forgets every touch: fingers still down are ignored until they touch again.
    void reset() override;
    void onFocus() override {}
    void onFocusLost() override { reset(); }
    bool edgesToShow() const override;
    // Destroys every touch and takes the listeners off the stage.
    void destroy() override;

    Ref<NxTouch> recycle(Int x, Int y, Int pointID);
    Ref<NxTouch> add(const Ref<NxTouch>& touch);

private:
    // The listed touch of an event's id, or null.
    NxTouch* touchOf(const display::TouchEvent& event) const;
    NxStageListeners _listeners;
};
