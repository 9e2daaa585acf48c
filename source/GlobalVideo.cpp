/*
 * Keeps the current video handler in static members, with isWebm deciding which one get() returns.
 */
#include "source/GlobalVideo.h"

#include <utility>

#include "source/VideoHandler.h"
#include "source/WebmHandler.h"

Ref<VideoHandler> GlobalVideo::video;
Ref<WebmHandler> GlobalVideo::webm;
Bool GlobalVideo::isWebm = false;

Ref<rt::Object> GlobalVideo::get() {
    if (isWebm) return webm;
    return video;
}

void GlobalVideo::setWebm(Ref<WebmHandler> handler) {
    webm = std::move(handler);
    isWebm = true;
}

void GlobalVideo::release(const WebmHandler* handler) {
    // A handler that was already replaced must not clear its successor.
    if (!handler || webm.get() != handler) return;
    webm = nullptr;
    isWebm = false;
}
