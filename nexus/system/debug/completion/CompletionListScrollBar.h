#pragma once
// The completion list's scroll bar: a track and a one-pixel-high handle scaled to its height.

#include "platform/display/Bitmap.h"
#include "platform/display/Sprite.h"

class CompletionListScrollBar : public display::Sprite {
    RT_CLASS(CompletionListScrollBar)

    Ref<display::Bitmap> handle;

    void construct(Int x = 0, Int y = 0, Int width = 0, Int height = 0);
    void updateHandle(Int lowerVisibleIndex, Int items, Int rows);

private:
    Int height_ = 0;
};
