#include "source/Caching.h"

std::map<std::string, Ref<NxGraphic>> Caching::bitmapData;
