#include "source/KeyBinds.h"

#include "nexus/NxG.h"
#include "nexus/util/NxSave.h"
#include "runtime/Error.h"
#include "runtime/Text.h"

namespace {
struct Binding {
    const char* key;
    const char* fallback;
    const char* message;
};

// Keypad keys are refused for the keyboard directions; the other five are taken as they are.
constexpr Binding keyboardDirections[] = {
    {"upBind", "W", "No UP"},
    {"downBind", "S", "No DOWN"},
    {"leftBind", "A", "No LEFT"},
    {"rightBind", "D", "No RIGHT"},
};
constexpr Binding otherBindings[] = {
    {"gpupBind", "DPAD_UP", "No GUP"},
    {"gpdownBind", "DPAD_DOWN", "No GDOWN"},
    {"gpleftBind", "DPAD_LEFT", "No GLEFT"},
    {"gprightBind", "DPAD_RIGHT", "No GRIGHT"},
    {"killBind", "R", "No KILL"},
};

// Bytes of a value's text a trace shows.
constexpr size_t kTracePrefix = 32;

void fillMissing(const rt::Dynamic& store, const Binding& binding) {
    const rt::Dynamic value = store.get(binding.key);
    if (value.isString()) return;
    store.set(binding.key, binding.fallback);
    if (value.isNull())
        TRACE(binding.message);
    else
        TRACE("Bad binding in ", binding.key, ": ", rt::traceText(value), "; ", binding.fallback, " instead");
}
} // namespace

Bool KeyBinds::gamepad = false;

void KeyBinds::keyCheck() {
    const rt::Dynamic store = NxG::save->data;
    // An unbound save has no record to repair; readers then see every binding as missing.
    if (store.isRecord() || store.isMap()) {
        for (const Binding& binding : keyboardDirections) {
            fillMissing(store, binding);
            // Case-sensitive on purpose: a lower-case keypad name stays and binds the keypad key.
            if (store.get(binding.key).toString().find("NUMPAD") != std::string::npos)
                store.set(binding.key, binding.fallback);
        }
        for (const Binding& binding : otherBindings)
            fillMissing(store, binding);
    }
    auto shown = [&](const char* key) {
        const rt::Dynamic value = store.get(key);
        return value.isString() && value.asString().size() <= kTracePrefix ? value.asString()
                                                                           : rt::traceText(value);
    };
    TRACE(shown("leftBind"), "-", shown("downBind"), "-", shown("upBind"), "-", shown("rightBind"));
}
