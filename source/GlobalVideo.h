#pragma once
// The current video handler, through which the play screen, the pause screen and the script
// functions reach the background video: the WebM one once setWebm has stored it. The MP4
// handler never registers here, so `video` stays null.

#include "runtime/Numbers.h"
#include "runtime/Object.h"

class VideoHandler;
class WebmHandler;

class GlobalVideo {
public:
    static Ref<VideoHandler> video;
    static Ref<WebmHandler> webm;
    static Bool isWebm;

    // `webm` when isWebm is set, else `video`.
    static Ref<rt::Object> get();
    static Ref<VideoHandler> getVid() { return video; }
    static Ref<WebmHandler> getWebm() { return webm; }
    // Stores the handler as the current one.
    static void setWebm(Ref<WebmHandler> handler);
    // Forgets the handler if it is still the current one, so that a later song does not
    // reach a finished video (and its player is freed).
    static void release(const WebmHandler* handler);
};
