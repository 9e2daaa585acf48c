#pragma once
// Class names and the one-line debug text of points, rectangles and objects.

#include <optional>
#include <string>
#include <vector>

#include "runtime/Array.h"
#include "runtime/Reflect.h"

class LabelValuePair;

class NxStringUtil {
public:
    // The class's full dotted name ("nexus.NxSprite"), or with simple only its last part.
    static std::string getClassName(const rt::Object& object, Bool simple = false);
    static std::string getClassName(const rt::ClassInfo& cls, Bool simple = false);

    // "::" becomes "."; with simple, only the part after the last ".". Null gives null.
    static std::optional<std::string> formatPackage(const std::optional<std::string>& name,
                                                    Bool simple = false);

    // One Int per comma-separated piece (a piece without digits gives 0); null or empty text
    // gives null.
    static ArrayRef<Int> toIntArray(const std::optional<std::string>& text);

    // "(label: value | label: value)", numbers rounded to the debugger's precision. Every
    // pair goes back to LabelValuePair::_pool.
    static std::string getDebugString(const std::vector<LabelValuePair*>& pairs);
};
