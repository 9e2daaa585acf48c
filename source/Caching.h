#pragma once
// The start-up caching screen's image cache: graphics loaded ahead of play, by image key.
// Only that screen fills it; character atlases read it while the setting "cacheImages" is on.

#include <map>
#include <string>

#include "nexus/graphics/NxGraphic.h"

class Caching {
public:
    static std::map<std::string, Ref<NxGraphic>> bitmapData;

    Caching() = delete;
};
