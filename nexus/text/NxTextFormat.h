#pragma once
// The colour, bold and italic flags and border colour of a range of characters.

#include <optional>

#include "nexus/util/NxColor.h"
#include "platform/display/TextFormat.h"
#include "runtime/Reflect.h"

class NxTextFormat : public rt::Object {
    RT_CLASS(NxTextFormat)

    NxColor borderColor = 0;
    Ref<display::TextFormat> format;

    // Unset arguments stay unset in format; a null border colour is transparent.
    void construct(std::optional<NxColor> fontColor = std::nullopt, std::optional<Bool> bold = std::nullopt,
                   std::optional<Bool> italic = std::nullopt,
                   std::optional<NxColor> borderColor = std::nullopt);
};
