/*
 * Sets up debugger text fields in one place: createTextField makes a new field and hands it to
 * initTextField, which can also prepare a field the caller already has.
 */
#include "nexus/system/debug/DebuggerUtil.h"

#include "nexus/system/NxAssets.h"
#include "platform/display/TextFormat.h"

Ref<display::TextField> DebuggerUtil::createTextField(Float x, Float y, Int color, Int size) {
    return initTextField(make<display::TextField>(), x, y, color, size);
}

Ref<display::TextField> DebuggerUtil::initTextField(const Ref<display::TextField>& tf, Float x, Float y,
                                                    Int color, Int size) {
    if (!tf) return tf;
    tf->set_x(x);
    tf->set_y(y);
    tf->set_multiline(false);
    tf->set_wordWrap(false);
    tf->embedFonts = true;
    tf->selectable = false;
    // Unsigned, so that the shift brings down the plain alpha byte: 0x80FFFFFF gives 128 / 255,
    // about 0.5. Signed white is -1 and would not shift to 255.
    const auto argb = static_cast<uint32_t>(color);
    tf->set_defaultTextFormat(make<display::TextFormat>(NxAssets::FONT_DEBUGGER, static_cast<Float>(size),
                                                        static_cast<Int>(argb & 0xFFFFFF)));
    tf->set_alpha(static_cast<Float>(argb >> 24) / 255);
    tf->set_autoSize(display::TextFieldAutoSize::LEFT);
    return tf;
}

Ref<display::BitmapData> DebuggerUtil::fixSize(const Ref<display::BitmapData>& bitmapData) {
    return bitmapData;
}
