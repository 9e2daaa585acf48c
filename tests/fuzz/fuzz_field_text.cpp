// Outside text for the widget kit's text fields (typed, pasted, set from a chart): what a field
// keeps is well-formed UTF-8 without control characters, within its bound; and a stepper's
// number read from the same text shows within its range.

#include <cstdint>
#include <string>

#include "runtime/Numbers.h"
#include "runtime/Text.h"
#include "tests/fuzz/FuzzSupport.h"
#include "ui/NxUIInputText.h"
#include "ui/NxUINumericStepper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t bound = data[0] * 8u;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string kept = NxUIInputText::cleanText(text, bound);
    fuzz::check(kept.size() <= bound, "a field holds more than its bound");
    for (size_t i = 0; i < kept.size();) {
        const size_t length = rt::utf8Sequence(kept, i);
        fuzz::check(length > 0, "a field holds broken UTF-8");
        const auto lead = static_cast<unsigned char>(kept[i]);
        fuzz::check(lead >= 0x20 && lead != 0x7F, "a field holds a control character");
        i += length;
    }
    if (auto value = rt::parseFloat(kept)) {
        const std::string shown = NxUINumericStepper::formatValue(*value, data[0] % 12);
        fuzz::check(!shown.empty() && shown.size() < 512, "a value shows as no text or too much");
    }
    return 0;
}
