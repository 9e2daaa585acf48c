/*
 * Drives a webm player through simple controls and keeps flags about what it has done. A caller
 * names the file with source, then updatePlayer builds the player the first time and later hands
 * it a new file when the path has changed. Player events come back through listeners that raise
 * played, stopped, restarted and ended; nothing in these methods lowers those flags again, so a
 * caller reusing the handler must do so.
 */
#include "source/WebmHandler.h"

#include <memory>

#include "platform/display/Event.h"
#include "runtime/Error.h"

Ref<WebmHandler> WebmHandler::create() {
    return make<WebmHandler>();
}

// Only records the path; the file is taken up by the next makePlayer or updatePlayer. An empty
// path keeps the previous one.
void WebmHandler::source(const std::string& path) {
    if (!path.empty()) vidPath = path;
}

void WebmHandler::makePlayer() {
    io = make<webmplayer::WebmIoFile>(vidPath);
    webm = make<webmplayer::WebmPlayer>();
    webm->fuck(io, false);
    // Needs webm to be set, since the listeners are added to it.
    listen();
    webm->set_visible(false);
    initialized = true;
}

void WebmHandler::listen() {
    // The player lives inside this handler: its listeners hold the handler weakly.
    std::weak_ptr<rt::Object> weak = weak_from_this();
    // A strong reference here would close a circle from handler to player to listener and back,
    // and none of them would be freed.
    auto on = [&](const char* type, void (WebmHandler::*method)()) {
        webm->addEventListener(type, [weak, method](display::Event&) {
            if (auto self = std::static_pointer_cast<WebmHandler>(weak.lock())) ((*self).*method)();
        });
    };
    on(webmplayer::WebmPlayer::PLAY, &WebmHandler::onPlay);
    on(webmplayer::WebmPlayer::COMPLETE, &WebmHandler::onEnd);
    on(webmplayer::WebmPlayer::STOP, &WebmHandler::onStop);
    on(webmplayer::WebmPlayer::RESTART, &WebmHandler::onRestart);
}

void WebmHandler::updatePlayer() {
    if (!webm) {
        makePlayer();
        return;
    }
    // The same path keeps the current file object, so repeated calls do not reload the video.
    if (io && io->path() == vidPath) return;
    io = make<webmplayer::WebmIoFile>(vidPath);
    webm->fuck(io, false);
}

void WebmHandler::play() {
    if (webm) webm->play();
}

void WebmHandler::stop() {
    if (webm) webm->stop();
}

void WebmHandler::restart() {
    if (webm) webm->restart();
}

void WebmHandler::clearPause() {
    paused = false;
}

// The flag is set even without a player. clearPause lowers it without setting the player going,
// unlike resume.
void WebmHandler::pause() {
    if (webm) webm->changePlaying(false);
    paused = true;
}

void WebmHandler::resume() {
    if (webm) webm->changePlaying(true);
    paused = false;
}

void WebmHandler::show() {}

bool WebmHandler::get_playing() const {
    return webm && webm->playing();
}

void WebmHandler::onPlay() {
    played = true;
}

void WebmHandler::onStop() {
    stopped = true;
}

void WebmHandler::onRestart() {
    restarted = true;
}

void WebmHandler::onEnd() {
    TRACE("IT ENDED!");
    ended = true;
}

RT_REFLECT(WebmHandler, "WebmHandler", rt::Object) {
    r.field("webm", &WebmHandler::webm);
    r.field("vidPath", &WebmHandler::vidPath);
    r.field("io", &WebmHandler::io);
    r.field("initialized", &WebmHandler::initialized);
    r.field("stopped", &WebmHandler::stopped);
    r.field("restarted", &WebmHandler::restarted);
    r.field("played", &WebmHandler::played);
    r.field("ended", &WebmHandler::ended);
    r.field("paused", &WebmHandler::paused);
    r.computed("playing", &WebmHandler::get_playing, nullptr);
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
    r.method("onPlay", &WebmHandler::onPlay);
    r.method("onStop", &WebmHandler::onStop);
    r.method("onRestart", &WebmHandler::onRestart);
    r.method("onEnd", &WebmHandler::onEnd);
    r.factory();
}
