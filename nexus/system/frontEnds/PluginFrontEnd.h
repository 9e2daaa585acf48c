#pragma once
// The plugins (NxG.plugins): root objects the game object updates once per step before
// the state, in list order. At most one plugin of each class.

#include "nexus/NxBasic.h"

class PluginFrontEnd : public rt::Object {
    RT_CLASS(PluginFrontEnd)

    ArrayRef<Ref<NxBasic>> list = rt::newArray<Ref<NxBasic>>();

    // Creates the timer manager and the tween manager, in that order.
    void construct();

    // Refused (returned, not added) when a plugin of the same class is already listed.
    Ref<NxBasic> add(Ref<NxBasic> plugin);
};
