/*
 * Checks that the asset exists before loading it, so absence yields null.
 */
#include "nexus/addons/text/TypeSound.h"

#include "platform/display/Assets.h"

Ref<display::Sound> TypeSound::create() {
    const std::string id = ID;
    return display::Assets::exists(id) ? display::Assets::getSound(id, true) : nullptr;
}
