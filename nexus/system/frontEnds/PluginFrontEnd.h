#pragma once
// The plugins (NxG.plugins): root objects the game object updates once per step before
// the state and draws once per frame before it, in list order. At most one plugin of each
// class, told apart by unqualified class name.

#include "nexus/NxBasic.h"

class PluginFrontEnd : public rt::Object {
    RT_CLASS(PluginFrontEnd)

    ArrayRef<Ref<NxBasic>> list = rt::newArray<Ref<NxBasic>>();

    // Creates the timer manager and the tween manager, in that order.
    void construct();

    // Refused (returned, not added) when a plugin whose class has the same unqualified name
    // is already listed, even one of another package.
    template <class T> Ref<T> add(Ref<T> plugin) {
        addPlugin(plugin);
        return plugin;
    }
    void addPlugin(const Ref<NxBasic>& plugin);
};
