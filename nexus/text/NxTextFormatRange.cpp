/*
 * Pairs a shared text format with the character bounds it covers; the bounds are not checked here.
 */
#include "nexus/text/NxTextFormatRange.h"

void NxTextFormatRange::construct(Ref<NxTextFormat> format, Int start, Int end) {
    range = make<NxRange<Int>>(start, end);
    this->format = std::move(format);
}

RT_REFLECT(NxTextFormatRange, "nexus.text.NxTextFormatRange", rt::Object) {
    r.field("format", &NxTextFormatRange::format);
}
