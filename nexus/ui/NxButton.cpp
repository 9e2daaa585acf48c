/*
 * Puts a text caption on the typed button, shifting the label offsets before the caption is made
 * and fitting the caption to the button's width at each helper reset.
 */
#include "nexus/ui/NxButton.h"

#include <cmath>

#include "runtime/Numbers.h"

void NxButton::construct(Float x, Float y, std::optional<std::string> text, NxButtonEvent::Callback onClick) {
    NxTypedButton<NxText>::construct(x, y, std::move(onClick));
    // Pressed moves from (0, 1) to (-1, 4), the other two to (-1, 3).
    for (NxPoint* offset : *labelOffsets)
        offset->set(offset->x - 1, offset->y + 3);
    if (!text) return;
    const NxPoint* normal = (*labelOffsets)[NORMAL];
    auto caption = make<NxText>(x + normal->x, y + normal->y, 80, *text);
    set_label(caption);
    caption->setFormat(std::nullopt, 8, NxColor(0x333333), std::string("center"));
    // set_label positions the caption but leaves its alpha alone, so the current status's alpha is
    // applied here.
    caption->set_alpha((*labelAlphas)[static_cast<size_t>(status)]);
    caption->drawFrame(true);
}

void NxButton::resetHelpers() {
    NxTypedButton<NxText>::resetHelpers();
    if (!label) return;
    const Int w = rt::floatToInt(get_width());
    label->frameWidth = w;
    label->set_fieldWidth(w);
    const auto& format = label->_defaultFormat;
    label->set_size(format && format->size ? rt::floatToInt(*format->size) : 0);
}

RT_REFLECT(NxButton, "nexus.ui.NxButton", NxTypedButton<NxText>) {
    r.method("resetHelpers", &NxButton::resetHelpers);
    r.factory();
}
