#include "nexus/NxG.h"

#include "nexus/NxCamera.h"

Int NxG::width = 1280;
Int NxG::height = 720;
Float NxG::elapsed = 0;
Ref<NxCamera> NxG::camera;
NxG::DebuggerFrontEnd NxG::debugger;
const Ref<NxRandom> NxG::random = make<NxRandom>();
