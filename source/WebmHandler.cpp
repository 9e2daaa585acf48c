#include "source/WebmHandler.h"

std::function<Ref<WebmHandler>()> WebmHandler::maker;

Ref<WebmHandler> WebmHandler::create() {
    if (maker)
        if (Ref<WebmHandler> handler = maker()) return handler;
    return make<WebmHandler>();
}

void WebmHandler::source(const std::string& path) {
    if (!path.empty()) vidPath = path;
}

void WebmHandler::makePlayer() {
    webm = make<display::Bitmap>();
}

void WebmHandler::updatePlayer() {}

void WebmHandler::play() {
    played = true;
    ended = false;
    stopped = false;
}

void WebmHandler::stop() {
    stopped = true;
}

void WebmHandler::restart() {
    restarted = true;
    play();
}

void WebmHandler::clearPause() {
    paused = false;
}

void WebmHandler::pause() {
    paused = true;
}

void WebmHandler::resume() {
    paused = false;
}

void WebmHandler::show() {
    if (webm) webm->set_visible(true);
}

void WebmHandler::hide() {
    if (webm) webm->set_visible(false);
}

RT_REFLECT(WebmHandler, "WebmHandler", rt::Object) {
    r.field("vidPath", &WebmHandler::vidPath);
    r.field("initialized", &WebmHandler::initialized);
    r.field("paused", &WebmHandler::paused);
    r.field("ended", &WebmHandler::ended);
    r.field("stopped", &WebmHandler::stopped);
    r.field("restarted", &WebmHandler::restarted);
    r.field("played", &WebmHandler::played);
    r.method("source", &WebmHandler::source);
    r.method("makePlayer", &WebmHandler::makePlayer);
    r.method("updatePlayer", &WebmHandler::updatePlayer);
    r.method("play", &WebmHandler::play);
    r.method("stop", &WebmHandler::stop);
    r.method("restart", &WebmHandler::restart);
    r.method("clearPause", &WebmHandler::clearPause);
    r.method("pause", &WebmHandler::pause);
    r.method("resume", &WebmHandler::resume);
    r.method("show", &WebmHandler::show);
    r.method("hide", &WebmHandler::hide);
    r.factory();
}
