/*
 * Turns class names into dotted text, comma lists into integers and label/value pairs into one
 * debug line. Both getClassName overloads end in formatPackage. getDebugString uses up its pairs,
 * so a caller must not touch them afterwards.
 */
#include "nexus/util/NxStringUtil.h"

#include "nexus/NxG.h"
#include "nexus/math/NxMath.h"
#include "nexus/system/frontEnds/DebuggerFrontEnd.h"
#include "nexus/util/LabelValuePair.h"

std::string NxStringUtil::getClassName(const rt::Object& object, Bool simple) {
    return getClassName(object.classInfo(), simple);
}

std::string NxStringUtil::getClassName(const rt::ClassInfo& cls, Bool simple) {
    return formatPackage(cls.name(), simple).value_or("");
}

std::optional<std::string> NxStringUtil::formatPackage(const std::optional<std::string>& name, Bool simple) {
    if (!name) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < name->size(); ++i) {
        if (name->compare(i, 2, "::") == 0) {
            out += '.';
            // Steps over the second colon; the loop's own increment passes the first.
            ++i;
        } else {
            out += (*name)[i];
        }
    }
    if (simple) {
        const size_t dot = out.rfind('.');
        if (dot != std::string::npos) out.erase(0, dot + 1);
    }
    return out;
}

ArrayRef<Int> NxStringUtil::toIntArray(const std::optional<std::string>& text) {
    if (!text || text->empty()) return nullptr;
    auto out = rt::newArray<Int>();
    size_t start = 0;
    for (;;) {
        const size_t comma = text->find(',', start);
        // Without a further comma the count is huge and substr stops at the end of the text. Empty
        // pieces count too: "4,,7," gives 4, 0, 7, 0.
        const std::string_view piece = std::string_view(*text).substr(start, comma - start);
        out->push_back(rt::parseInt(piece).value_or(0));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

std::string NxStringUtil::getDebugString(const std::vector<LabelValuePair*>& pairs) {
    std::string out = "(";
    for (LabelValuePair* pair : pairs) {
        if (!pair) continue;
        out += pair->label.value_or("null");
        out += ": ";
        // A copy, so rounding leaves the pair's own value alone.
        rt::Dynamic value = pair->value;
        if (value.isNumber()) value = NxMath::roundDecimal(value.toFloat(), NxG::debugger->precision);
        out += value.toString();
        out += " | ";
        LabelValuePair::_pool.put(pair);
    }
    // Cuts the final "| " and lets trim take the space before it: "(x: 1 | " becomes "(x: 1 ",
    // then "(x: 1)".
    out = rt::substr(out, 0, static_cast<Int>(out.size()) - 2);
    return rt::trim(out) + ")";
}
