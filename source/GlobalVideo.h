#pragma once
// The current video handler: the WebM one once setWebm has stored it. The MP4 handler does
// not register itself here yet, so without a WebM handler there is none.

#include "runtime/Numbers.h"
#include "runtime/Object.h"

class WebmHandler;

class GlobalVideo {
public:
    static Ref<WebmHandler> webm;
    static Bool isWebm;

    static Ref<rt::Object> get();
    // Stores the handler as the current one.
    static void setWebm(Ref<WebmHandler> handler);
};
