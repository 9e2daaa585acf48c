#pragma once
// A text format applied to the characters start .. end - 1 of a text sprite.

#include "nexus/text/NxTextFormat.h"
#include "nexus/util/helpers/NxRange.h"

class NxTextFormatRange : public rt::Object {
    RT_CLASS(NxTextFormatRange)

    Ref<NxRange<Int>> range;
    Ref<NxTextFormat> format;

    void construct(Ref<NxTextFormat> format, Int start, Int end);
};
