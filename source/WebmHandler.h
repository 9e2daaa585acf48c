#pragma once
// The WebM video handler as the play screen and the script bridge see it: a source path, a
// player (a display object whose bitmap shows the video) and the calls made on it by name.
// The WebM player itself comes with video playback; until then a handler keeps its state and
// shows nothing. Tests and the player install their own handlers through `maker`.

#include <functional>
#include <optional>
#include <string>

#include "platform/display/Bitmap.h"
#include "runtime/Reflect.h"

class WebmHandler : public rt::Object {
    RT_CLASS(WebmHandler)

    std::optional<std::string> vidPath;
    Ref<display::Bitmap> webm; // the player, once made
    Bool initialized = false;
    Bool paused = false;
    Bool ended = false;
    Bool stopped = false;
    Bool restarted = false;
    Bool played = false;

    // A non-empty path is stored.
    virtual void source(const std::string& path);
    // Opens the stored file with the player and listens for its events.
    virtual void makePlayer();
    virtual void updatePlayer();
    virtual void play();
    virtual void stop();
    virtual void restart();
    virtual void clearPause();
    virtual void pause();
    virtual void resume();
    virtual void show();
    virtual void hide();

    // A new handler from the installed maker, else a plain one.
    static Ref<WebmHandler> create();
    static std::function<Ref<WebmHandler>()> maker;
};
