#pragma once
// The settings defaults: initSave fills every missing key of the settings store
// (NxG::save's data) and then refreshes what depends on the settings.

#include "runtime/Dynamic.h"

class VeskEngineData {
public:
    VeskEngineData() = delete;

    // Fills the missing settings (null counts as missing; false and 0 are kept), puts a
    // frame-rate cap the options could not have stored back to 120, then sets the gamepad
    // flag, the song clock's hit window, player one's bindings (PlayerSettings::init must
    // have run), the watermark flag, the frame-rate cap and the counter's visibility. Does
    // not flush. An error when the root display object is not there (Main::instance).
    static void initSave();

    // The frame-rate caps a start keeps, both ends included; initSave puts any other back to
    // 120. Whatever the settings screens offer lies within them, so it survives a restart.
    static constexpr Float minFPSCap = 60;
    static constexpr Float maxFPSCap = 285;

    // One setting as the store holds it; null when no save is bound or the key is missing.
    static rt::Dynamic setting(const char* key);
};
