#pragma once
// One row of the completion list: a 150 x 20 background shared by all rows and a label.

#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"

class CompletionListEntry : public display::Sprite {
    RT_CLASS(CompletionListEntry)

    static Ref<display::BitmapData> normalBitmapData;
    static Ref<display::BitmapData> highlightBitmapData;

    bool selected = false;
    Ref<display::Bitmap> background;
    Ref<display::TextField> label;

    void construct();
    static void initBitmapDatas();
    // A label wider than the row is cut to it, and stays cut for later texts.
    void setItem(const std::string& item);
    bool set_selected(bool value);
};
