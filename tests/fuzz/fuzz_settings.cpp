// A save file's settings as start-up takes them: the text is read as the save reader reads
// it, the record becomes the settings store, and the defaults and the player's controls are
// applied to whatever it holds. Afterwards every setting is present, the frame-rate cap is
// one the options can store, no key or button presses two actions, and a second pass changes
// nothing.

#include <cstdint>
#include <string_view>

#include "nexus/NxG.h"
#include "nexus/util/NxSave.h"
#include "platform/display/Lib.h"
#include "runtime/Serializer.h"
#include "source/KeyBinds.h"
#include "source/Main.h"
#include "source/PlayerSettings.h"
#include "source/VeskEngineData.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rt::Dynamic store;
    try {
        store = rt::Unserializer::run(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const rt::Error&) {
        return 0;
    }
    if (!store.isRecord() && !store.isMap()) return 0;
    // The root display object the settings apply to, off stage: it makes no game.
    static const bool rootMade = (display::Lib::current()->addChild(make<Main>()), true);
    (void)rootMade;
    NxG::save->data = store;
    PlayerSettings::init();
    VeskEngineData::initSave();
    for (const char* key : {"weekUnlocked", "changedHit", "fpsCap", "cacheImages", "upBind", "killBind"})
        fuzz::check(!store.get(key).isNull(), "a setting is still missing after the defaults");
    const Float cap = store.get("fpsCap").toFloat();
    fuzz::check(cap >= 60 && cap <= 285, "the frame-rate cap is out of range after the defaults");
    for (const Bool pad : {false, true}) {
        std::vector<KeyBinds::Binding> rows;
        for (const char* key : {"leftBind", "downBind", "upBind", "rightBind"}) {
            const rt::Dynamic value = store.get(pad ? "gp" + std::string(key) : std::string(key));
            rows.push_back(value.isString() ? KeyBinds::Binding(value.asString()) : std::nullopt);
        }
        fuzz::check(!KeyBinds::mend(rows, pad), "a key presses two actions after the bindings are read");
    }
    const std::string first = rt::Serializer::run(store);
    VeskEngineData::initSave();
    fuzz::check(rt::Serializer::run(store) == first, "a second pass of the defaults changed the store");
    NxG::save->data = nullptr;
    return 0;
}
