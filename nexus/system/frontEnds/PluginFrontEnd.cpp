/*
 * Makes the shared timer manager the first plugin and keeps the list to one plugin per class.
 */
#include "nexus/system/frontEnds/PluginFrontEnd.h"

#include <typeinfo>

#include "nexus/util/NxTimer.h"
#include "nexus/util/NxTimerManager.h"

void PluginFrontEnd::construct() {
    NxTimer::globalManager = make<NxTimerManager>();
    add(NxTimer::globalManager);
    // The tween manager joins here as the second plugin once tweens exist.
}

Ref<NxBasic> PluginFrontEnd::add(Ref<NxBasic> plugin) {
    if (!plugin) return plugin;
    // typeid of a reference to a polymorphic object gives its runtime type, so a subclass of a
    // listed plugin counts as another class and is added.
    const NxBasic& added = *plugin;
    const auto& kind = typeid(added);
    for (const auto& existing : *list) {
        if (!existing) continue;
        const NxBasic& other = *existing;
        if (typeid(other) == kind) return plugin;
    }
    list->push_back(plugin);
    return plugin;
}

RT_REFLECT(PluginFrontEnd, "nexus.system.frontEnds.PluginFrontEnd", rt::Object) {
    r.field("list", &PluginFrontEnd::list);
    r.method("add", &PluginFrontEnd::add);
}
