#include "source/MP4Handler.h"

#include "nexus/NxG.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"

void MP4Handler::construct() {
    NxG::autoPause = false;
    if (NxG::sound && NxG::sound->music) NxG::sound->music->stop();
}

RT_REFLECT(MP4Handler, "MP4Handler", rt::Object) {}
