#include "source/VeskEngineData.h"

#include <utility>

#include "nexus/NxG.h"
#include "nexus/input/gamepad/NxGamepadManager.h"
#include "nexus/util/NxSave.h"
#include "source/Conductor.h"
#include "source/KeyBinds.h"
#include "source/Main.h"
#include "source/PlayerSettings.h"

namespace {
// In store order. "changedHitX" and "changedHitY" come with "changedHit", not on their own.
const std::pair<const char*, rt::Dynamic> defaults[] = {
    {"weekUnlocked", Int(7)},
    {"newInput", true},
    {"downscroll", false},
    {"antialiasing", true},
    {"missSounds", true},
    {"dfjk", false},
    {"accuracyDisplay", true},
    {"offset", Int(0)},
    {"songPosition", false},
    {"fps", false},
    {"changedHit", false},
    {"fpsRain", false},
    {"fpsCap", Int(120)},
    {"scrollSpeed", Int(1)},
    {"npsDisplay", false},
    {"frames", Int(10)},
    {"accuracyMod", Int(1)},
    {"watermark", true},
    {"ghost", true},
    {"distractions", true},
    {"stepMania", false},
    {"flashing", true},
    {"resetButton", false},
    {"botplay", false},
    {"cpuStrums", false},
    {"strumline", false},
    {"customStrumLine", Int(0)},
    {"camzoom", true},
    {"scoreScreen", true},
    {"inputShow", false},
    {"optimize", false},
    {"cacheImages", false},
};

// A cap outside the accepted ones is replaced; so is a value that is not a number, since the
// display rate is set from it.
constexpr Int fallbackFPSCap = 120;

void fillDefaults(const rt::Dynamic& store) {
    for (const auto& [key, value] : defaults) {
        if (!store.get(key).isNull()) continue;
        if (std::string_view(key) == "changedHit") {
            store.set("changedHitX", Int(-1));
            store.set("changedHitY", Int(-1));
        }
        store.set(key, value);
    }
    const rt::Dynamic cap = store.get("fpsCap");
    const Float value = cap.toFloat();
    if (!(value >= VeskEngineData::minFPSCap && value <= VeskEngineData::maxFPSCap))
        store.set("fpsCap", fallbackFPSCap);
}
} // namespace

void VeskEngineData::initSave() {
    const rt::Dynamic store = NxG::save->data;
    // An unbound save has no record to fill; readers then see every setting as missing.
    if (store.isRecord() || store.isMap()) fillDefaults(store);

    KeyBinds::gamepad = NxG::gamepads && NxG::gamepads->lastActive != nullptr;
    Conductor::recalculateTimings();
    if (PlayerSettings::player1) PlayerSettings::player1->controls->loadKeyBinds();
    KeyBinds::keyCheck();
    Main::watermarks = store.get("watermark").toBool();
    Main& main = Main::instance();
    main.setFPSCap(store.get("fpsCap").toFloat());
    // Whatever save the counter was first shown from, it follows this store from here on.
    main.toggleFPS(store.get("fps").toBool());
}

rt::Dynamic VeskEngineData::setting(const char* key) {
    return NxG::save && NxG::save->data.isRecord() ? NxG::save->data.get(key) : rt::Dynamic();
}
