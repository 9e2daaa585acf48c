#include "source/KeyBinds.h"

#include <algorithm>

#include "nexus/NxG.h"
#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/keyboard/NxKey.h"
#include "nexus/util/NxSave.h"
#include "runtime/Error.h"
#include "runtime/Text.h"

namespace {
struct Direction {
    const char* key;
    const char* message;
    size_t row; // 0 LEFT, 1 DOWN, 2 UP, 3 RIGHT
};

// In the order their messages are traced.
constexpr Direction keyboardDirections[] = {
    {"upBind", "No UP", 2},
    {"downBind", "No DOWN", 1},
    {"leftBind", "No LEFT", 0},
    {"rightBind", "No RIGHT", 3},
};
constexpr Direction padDirections[] = {
    {"gpupBind", "No GUP", 2},
    {"gpdownBind", "No GDOWN", 1},
    {"gpleftBind", "No GLEFT", 0},
    {"gprightBind", "No GRIGHT", 3},
};
constexpr const char* kKillBind = "killBind";
constexpr const char* kKillDefault = "R";

const char* const kArrows[] = {"LEFT", "DOWN", "UP", "RIGHT"};
const char* const kNoteUses[] = {"the LEFT notes", "the DOWN notes", "the UP notes", "the RIGHT notes"};

// The keys the game reads for itself, whatever the bindings say (Controls, the play screen,
// the volume tray).
struct Kept {
    const char* name;
    const char* use;
};
constexpr Kept keptKeys[] = {
    {"ENTER", "confirming"},       {"SPACE", "confirming"},      {"Z", "confirming"},
    {"ESCAPE", "going back"},      {"BACKSPACE", "going back"},  {"R", "giving up the song"},
    {"SEVEN", "the chart editor"}, {"NINE", "the health icon"},  {"ONE", "hiding the HUD"},
    {"ZERO", "the volume"},        {"NUMPADZERO", "the volume"}, {"NUMPADMINUS", "the volume"},
    {"NUMPADPLUS", "the volume"},  {"MINUS", "the volume"},      {"PLUS", "the volume"},
};
constexpr Kept keptButtons[] = {
    {"A", "confirming"},
    {"B", "going back"},
    {"START", "pausing"},
};

// Tried in order once the defaults are taken; more than the three other rows and every kept
// key can hold, so a row always finds one.
constexpr const char* kSpareKeys = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr const char* kSpareButtons[] = {
    "X", "Y", "LEFT_SHOULDER", "RIGHT_SHOULDER", "LEFT_STICK_CLICK", "RIGHT_STICK_CLICK", "BACK", "GUIDE"};

// Bytes of a value's text a trace shows.
constexpr size_t kTracePrefix = 32;

std::string shown(const rt::Dynamic& value) {
    return value.isString() && value.asString().size() <= kTracePrefix ? value.asString()
                                                                       : rt::traceText(value);
}

std::string killKey() {
    const rt::Dynamic value = NxG::save ? NxG::save->data.get(kKillBind) : rt::Dynamic();
    return value.isString() ? value.asString() : kKillDefault;
}

void fillMissing(const rt::Dynamic& store, const char* key, const char* fallback, const char* message) {
    const rt::Dynamic value = store.get(key);
    if (value.isString()) return;
    store.set(key, fallback);
    if (value.isNull())
        TRACE(message);
    else
        TRACE("Bad binding in ", key, ": ", rt::traceText(value), "; ", fallback, " instead");
}

// The reset key takes neither an arrow nor a key the game keeps for something else; a direction
// on its key moves instead (checkDirections, after this).
void checkKill(const rt::Dynamic& store) {
    const rt::Dynamic value = store.get(kKillBind);
    if (!value.isString() || !KeyBinds::keptUse(value.asString(), std::size(kArrows), false, false)) return;
    store.set(kKillBind, kKillDefault);
    TRACE(kKillBind, ": ", shown(value), " would press two actions; ", kKillDefault, " instead");
}

void checkDirections(const rt::Dynamic& store, const Direction (&table)[4], Bool pad) {
    const std::vector<std::string>& defaults = KeyBinds::defaults(pad);
    std::vector<KeyBinds::Binding> rows(4);
    for (const Direction& d : table) {
        const rt::Dynamic value = store.get(d.key);
        if (value.isNull()) TRACE(d.message);
        // Case-sensitive on purpose: a lower-case keypad name stays and binds the keypad key.
        else if (value.isString() && (pad || value.asString().find("NUMPAD") == std::string::npos))
            rows[d.row] = value.asString();
    }
    KeyBinds::mend(rows, pad);
    for (const Direction& d : table) {
        const rt::Dynamic value = store.get(d.key);
        const std::string& now = *rows[d.row];
        if (value.isString() && value.asString() == now) continue;
        store.set(d.key, now);
        if (value.isNull()) {
            if (now != defaults[d.row]) TRACE(d.key, ": ", defaults[d.row], " is taken; ", now, " instead");
        } else if (!value.isString()) {
            TRACE("Bad binding in ", d.key, ": ", rt::traceText(value), "; ", now, " instead");
        } else if (pad || value.asString().find("NUMPAD") == std::string::npos) {
            TRACE(d.key, ": ", shown(value), " would press two actions; ", now, " instead");
        }
    }
}
} // namespace

Bool KeyBinds::gamepad = false;

const std::vector<std::string>& KeyBinds::defaults(Bool pad) {
    static const std::vector<std::string> keys{"A", "S", "W", "D"};
    static const std::vector<std::string> buttons{"DPAD_LEFT", "DPAD_DOWN", "DPAD_UP", "DPAD_RIGHT"};
    return pad ? buttons : keys;
}

Int KeyBinds::code(const std::string& name, Bool pad) {
    const Int found = pad ? NxGamepadInputID::fromString(name) : NxKey::fromString(name);
    return found == (pad ? NxGamepadInputID::ANY : NxKey::ANY) ? Int(NxKey::NONE) : found;
}

Bool KeyBinds::held(const std::vector<Binding>& rows, const std::string& name, Bool pad) {
    const Int wanted = code(name, pad);
    return wanted != NxKey::NONE && std::any_of(rows.begin(), rows.end(), [&](const Binding& row) {
               return row && code(*row, pad) == wanted;
           });
}

std::optional<std::string> KeyBinds::keptFor(const std::string& name, size_t row, Bool pad) {
    return keptUse(name, row, pad, true);
}

std::optional<std::string> KeyBinds::keptForRebinding(const std::string& name, size_t row, Bool pad) {
    if (!pad && row < std::size(kArrows) && code(name, false) != NxKey::NONE &&
        code(name, false) == code(kArrows[row], false))
        return kNoteUses[row];
    return keptFor(name, row, pad);
}

std::optional<std::string> KeyBinds::keptUse(const std::string& name, size_t row, Bool pad,
                                             Bool forDirection) {
    const Int wanted = code(name, pad);
    if (wanted == NxKey::NONE) return std::nullopt;
    auto is = [&](const std::string& other) { return code(other, pad) == wanted; };
    if (pad) {
        for (const Kept& kept : keptButtons)
            if (is(kept.name)) return kept.use;
        return std::nullopt;
    }
    for (size_t i = 0; i < std::size(kArrows); ++i)
        if (i != row && is(kArrows[i])) return kNoteUses[i];
    if (!forDirection) {
        // Giving up is what reset does, so the reset key may be R.
        if (is(kKillDefault)) return std::nullopt;
    } else if (is(killKey())) {
        // Before the fixed keys: with the reset key on R, R is both.
        return "reset";
    }
    for (const Kept& kept : keptKeys)
        if (is(kept.name)) return kept.use;
    return std::nullopt;
}

std::string KeyBinds::freeKey(const std::vector<Binding>& rows, size_t row, Bool pad) {
    auto free = [&](const std::string& name) { return !keptFor(name, row, pad) && !held(rows, name, pad); };
    const std::vector<std::string>& own = defaults(pad);
    if (row < own.size() && free(own[row])) return own[row];
    for (const std::string& name : own)
        if (free(name)) return name;
    if (pad) {
        for (const char* name : kSpareButtons)
            if (free(name)) return name;
    } else {
        for (const char* c = kSpareKeys; *c; ++c)
            if (free(std::string(1, *c))) return std::string(1, *c);
    }
    // Unreachable with four rows; the default keeps the row bound.
    return row < own.size() ? own[row] : own[0];
}

Bool KeyBinds::mend(std::vector<Binding>& rows, Bool pad) {
    std::vector<size_t> wanting;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::vector<Binding> before(rows.begin(), rows.begin() + long(i));
        if (!rows[i] || held(before, *rows[i], pad) || keptFor(*rows[i], i, pad)) wanting.push_back(i);
    }
    // Cleared first, so that none of them counts as holding its old key.
    for (size_t i : wanting)
        rows[i] = std::nullopt;
    for (size_t i : wanting)
        rows[i] = freeKey(rows, i, pad);
    return !wanting.empty();
}

void KeyBinds::mendBindings() {
    const rt::Dynamic store = NxG::save->data;
    // An unbound save has no record to repair; readers then see every binding as missing.
    if (!store.isRecord() && !store.isMap()) return;
    checkKill(store);
    checkDirections(store, keyboardDirections, false);
    checkDirections(store, padDirections, true);
    fillMissing(store, kKillBind, kKillDefault, "No KILL");
}

void KeyBinds::keyCheck() {
    mendBindings();
    const rt::Dynamic store = NxG::save->data;
    TRACE(shown(store.get("leftBind")), "-", shown(store.get("downBind")), "-", shown(store.get("upBind")),
          "-", shown(store.get("rightBind")));
}
