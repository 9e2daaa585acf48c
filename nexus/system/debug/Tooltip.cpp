/*
 * Makes tooltips, records them and puts them in the container if one is still alive.
 */
#include "nexus/system/debug/Tooltip.h"

std::vector<Ref<TooltipOverlay>> Tooltip::_tooltips;
WeakRef<display::Sprite> Tooltip::_container;

void Tooltip::set_container(const Ref<display::Sprite>& container) {
    _container = container;
}

Ref<TooltipOverlay> Tooltip::add(const Ref<display::Sprite>& target, const std::string& text) {
    auto tooltip = make<TooltipOverlay>(target, text);
    if (auto container = _container.lock()) container->addChild(tooltip);
    // This strong reference keeps the tooltip alive even without a parent.
    _tooltips.push_back(tooltip);
    return tooltip;
}
