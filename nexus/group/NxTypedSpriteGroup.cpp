/*
 * Instantiates the group for plain sprites and registers its class during static initialization.
 */
#include "nexus/group/NxTypedSpriteGroup.h"

template class NxTypedSpriteGroup<NxSprite>;

static const rt::ClassRegistrar rtRegistrar_NxSpriteGroup{NxSpriteGroup::staticClass()};
