#pragma once
// The registry through which the debugger's tools make their tooltips. Whoever builds the
// debugger overlay names the container the tooltips go into (set_container); without one a
// tooltip is still made and recorded, unparented, and shows nowhere.

#include <string>
#include <vector>

#include "nexus/system/debug/TooltipOverlay.h"

class Tooltip {
public:
    // Every overlay add made, in creation order.
    static std::vector<Ref<TooltipOverlay>> _tooltips;
    // Held weakly: the debugger overlay's owner decides how long it lives.
    static WeakRef<display::Sprite> _container;

    static void set_container(const Ref<display::Sprite>& container);
    static Ref<TooltipOverlay> add(const Ref<display::Sprite>& target, const std::string& text);
};
