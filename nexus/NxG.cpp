#include "nexus/NxG.h"

#include "nexus/NxCamera.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "nexus/system/frontEnds/PluginFrontEnd.h"
#include "nexus/system/frontEnds/SignalFrontEnd.h"

Int NxG::width = 1280;
Int NxG::height = 720;
Float NxG::elapsed = 0;
Bool NxG::renderTile = true;
Bool NxG::renderBlit = false;
const Ref<BitmapFrontEnd> NxG::bitmap = make<BitmapFrontEnd>();
Ref<NxCamera> NxG::camera;
NxG::DebuggerFrontEnd NxG::debugger;
Ref<SignalFrontEnd> NxG::signals = make<SignalFrontEnd>();
Ref<PluginFrontEnd> NxG::plugins = make<PluginFrontEnd>();
const Ref<NxRandom> NxG::random = make<NxRandom>();
