#include "source/GlobalVideo.h"

Ref<rt::Object> GlobalVideo::get() {
    return nullptr;
}
