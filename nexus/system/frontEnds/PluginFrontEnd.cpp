#include "nexus/system/frontEnds/PluginFrontEnd.h"

#include <typeinfo>

#include "nexus/tweens/NxTween.h"
#include "nexus/tweens/NxTweenManager.h"
#include "nexus/util/NxTimer.h"
#include "nexus/util/NxTimerManager.h"

void PluginFrontEnd::construct() {
    NxTimer::globalManager = make<NxTimerManager>();
    add(NxTimer::globalManager);
    NxTween::globalManager = make<NxTweenManager>();
    add(NxTween::globalManager);
}

Ref<NxBasic> PluginFrontEnd::add(Ref<NxBasic> plugin) {
    if (!plugin) return plugin;
    const auto& kind = typeid(*plugin);
    for (const auto& existing : *list)
        if (existing && typeid(*existing) == kind) return plugin;
    list->push_back(plugin);
    return plugin;
}

RT_REFLECT(PluginFrontEnd, "nexus.system.frontEnds.PluginFrontEnd", rt::Object) {
    r.field("list", &PluginFrontEnd::list);
    r.method("add", &PluginFrontEnd::add);
}
