#include "nexus/system/debug/completion/CompletionListScrollBar.h"

#include <algorithm>
#include <cmath>

RT_REFLECT(CompletionListScrollBar, "nexus.system.debug.completion.CompletionListScrollBar",
           display::Sprite) {
    r.factoryWith<Int, Int, Int, Int>(rt::defaults(Int(0), Int(0), Int(0), Int(0)));
}

void CompletionListScrollBar::construct(Int x, Int y, Int width, Int height) {
    display::Sprite::construct();
    set_x(x);
    set_y(y);
    // A bitmap needs at least one pixel; the bar's own height still drives the handle.
    const Int w = std::max<Int>(width, 1);
    height_ = std::max<Int>(height, 0);
    addChild(
        make<display::Bitmap>(make<display::BitmapData>(w, std::max<Int>(height_, 1), true, 0xFF444444)));
    handle = make<display::Bitmap>(make<display::BitmapData>(w, 1, true, 0xFF222222));
    addChild(handle);
}

void CompletionListScrollBar::updateHandle(Int lowerVisibleIndex, Int items, Int rows) {
    const Float h = static_cast<Float>(height_);
    // No items divides by zero: a NaN or infinite size is used as it comes, like the maths gives.
    const Float perItem = h / static_cast<Float>(items);
    Float scale = perItem * static_cast<Float>(rows);
    if (!std::isnan(scale)) scale = std::min(scale, h);
    handle->set_scaleY(scale);
    Float y = perItem * static_cast<Float>(lowerVisibleIndex);
    if (std::isnan(y)) y = 0;
    y = std::max<Float>(y, 0);
    y = std::min<Float>(y, h - handle->scaleY);
    handle->set_y(y);
}
