#pragma once
// How every text of the debugger is made: the debugger font, one line, not selectable,
// sized to its text, white at size 12 unless the caller asks otherwise.

#include "platform/display/BitmapData.h"
#include "platform/display/TextField.h"

class DebuggerUtil {
public:
    // A new field prepared by initTextField; it has no text yet.
    static Ref<display::TextField> createTextField(Float x = 0, Float y = 0,
                                                   Int color = static_cast<Int>(0xFFFFFFFF), Int size = 12);
    // colour is ARGB: its 24-bit part colours the text, its alpha byte becomes the field's alpha.
    static Ref<display::TextField> initTextField(const Ref<display::TextField>& tf, Float x = 0, Float y = 0,
                                                 Int color = static_cast<Int>(0xFFFFFFFF), Int size = 12);
    // The same bitmap data, unchanged.
    static Ref<display::BitmapData> fixSize(const Ref<display::BitmapData>& bitmapData);
};
