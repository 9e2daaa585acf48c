#include "source/GlobalVideo.h"

#include <utility>

#include "source/WebmHandler.h"

Ref<WebmHandler> GlobalVideo::webm;
Bool GlobalVideo::isWebm = false;

Ref<rt::Object> GlobalVideo::get() {
    return isWebm ? webm : nullptr;
}

void GlobalVideo::setWebm(Ref<WebmHandler> handler) {
    webm = std::move(handler);
    isWebm = true;
}
