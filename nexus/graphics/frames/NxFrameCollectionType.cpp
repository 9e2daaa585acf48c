/*
 * Defines the shared tags for the five kinds that carry no string; USER tags are made on request
 * instead.
 */
#include "nexus/graphics/frames/NxFrameCollectionType.h"

const NxFrameCollectionType NxFrameCollectionType::IMAGE{IMAGE_, {}};
const NxFrameCollectionType NxFrameCollectionType::TILES{TILES_, {}};
const NxFrameCollectionType NxFrameCollectionType::ATLAS{ATLAS_, {}};
const NxFrameCollectionType NxFrameCollectionType::FONT{FONT_, {}};
const NxFrameCollectionType NxFrameCollectionType::FILTER{FILTER_, {}};
