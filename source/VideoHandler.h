#pragma once
// The declared type of the current-video holder's `video`, which nothing ever fills: the MP4
// handler does not register there.

#include "runtime/Reflect.h"

class VideoHandler : public rt::Object {
    RT_CLASS(VideoHandler)
};
