/*
 * Registers the type for reflection by name, with no members listed.
 */
#include "source/VideoHandler.h"

RT_REFLECT(VideoHandler, "VideoHandler", rt::Object) {}
