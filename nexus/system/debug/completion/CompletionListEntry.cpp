/*
 * Draws one row by switching the bitmap behind a label between two images that all rows share, so
 * selecting a row swaps a reference and paints nothing.
 */
#include "nexus/system/debug/completion/CompletionListEntry.h"

#include "nexus/system/debug/DebuggerUtil.h"

RT_REFLECT(CompletionListEntry, "nexus.system.debug.completion.CompletionListEntry", display::Sprite) {
    r.factory();
}

Ref<display::BitmapData> CompletionListEntry::normalBitmapData;
Ref<display::BitmapData> CompletionListEntry::highlightBitmapData;

namespace {
constexpr Int kEntryWidth = 150;
constexpr Int kEntryHeight = 20;
} // namespace

void CompletionListEntry::construct() {
    selected = false;
    display::Sprite::construct();
    initBitmapDatas();
    background = make<display::Bitmap>();
    addChild(background);
    background->set_bitmapData(normalBitmapData);
    label = DebuggerUtil::createTextField();
    label->set_x(4);
    addChild(label);
}

void CompletionListEntry::initBitmapDatas() {
    // Made by the first row and kept in a static, so later rows find it ready.
    if (!normalBitmapData)
        normalBitmapData = make<display::BitmapData>(kEntryWidth, kEntryHeight, true, 0xFF5F5F5F);
    if (!highlightBitmapData)
        highlightBitmapData = make<display::BitmapData>(kEntryWidth, kEntryHeight, true, 0xFF6D6D6D);
}

void CompletionListEntry::setItem(const std::string& item) {
    label->set_text(item);
    // After the first cut the width is exactly 150, which is not greater than 150, so later texts
    // skip this branch.
    if (label->get_width() > kEntryWidth) {
        label->set_width(kEntryWidth);
        label->set_autoSize(display::TextFieldAutoSize::NONE);
    }
}

bool CompletionListEntry::set_selected(bool value) {
    // selected has to agree with the bitmap on show, or this test would skip a needed swap;
    // construct starts with false and the normal one.
    if (value != selected) background->set_bitmapData(value ? highlightBitmapData : normalBitmapData);
    selected = value;
    return value;
}
