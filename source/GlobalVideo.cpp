#include "source/GlobalVideo.h"

#include <utility>

#include "source/WebmHandler.h"

Ref<rt::Object> GlobalVideo::video;
Ref<WebmHandler> GlobalVideo::webm;
Bool GlobalVideo::isWebm = false;

Ref<rt::Object> GlobalVideo::get() {
    return isWebm ? webm : video;
}

void GlobalVideo::setWebm(Ref<WebmHandler> handler) {
    webm = std::move(handler);
    isWebm = true;
}

void GlobalVideo::release(const WebmHandler* handler) {
    if (!handler || webm.get() != handler) return;
    webm = nullptr;
    isWebm = false;
}
