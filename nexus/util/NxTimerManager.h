#pragma once
// Advances its timers once per step; runs as the first plugin. It empties itself on every
// state switch, so timers never outlive the screen that started them.

#include "nexus/NxBasic.h"

class NxTimer;

class NxTimerManager : public NxBasic {
    RT_CLASS(NxTimerManager)

    ArrayRef<Ref<NxTimer>> _timers = rt::newArray<Ref<NxTimer>>();

    void construct();

    void destroy() override;
    void update(Float elapsed) override;

    void add(Ref<NxTimer> timer);
    // Moves the last timer into the gap: constant time, the order changes.
    void remove(NxTimer* timer);
    void clear();
};
