#include "nexus/system/frontEnds/PluginFrontEnd.h"

#include "nexus/tweens/NxTween.h"
#include "nexus/tweens/NxTweenManager.h"
#include "nexus/util/NxStringUtil.h"
#include "nexus/util/NxTimer.h"
#include "nexus/util/NxTimerManager.h"

void PluginFrontEnd::construct() {
    NxTimer::globalManager = make<NxTimerManager>();
    add(NxTimer::globalManager);
    NxTween::globalManager = make<NxTweenManager>();
    add(NxTween::globalManager);
}

void PluginFrontEnd::addPlugin(const Ref<NxBasic>& plugin) {
    if (!plugin) return;
    const std::string name = NxStringUtil::getClassName(*plugin, true);
    for (const auto& existing : *list)
        if (existing && NxStringUtil::getClassName(*existing, true) == name) return;
    list->push_back(plugin);
}

RT_REFLECT(PluginFrontEnd, "nexus.system.frontEnds.PluginFrontEnd", rt::Object) {
    r.field("list", &PluginFrontEnd::list);
    r.methodWith("add", [](PluginFrontEnd& self, const rt::Args& a) {
        Ref<NxBasic> plugin = a.empty() ? nullptr : a[0].as<NxBasic>();
        self.addPlugin(plugin);
        return rt::Dynamic(plugin);
    });
}
