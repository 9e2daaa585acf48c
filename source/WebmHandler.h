#pragma once
// The WebM background video as the play screen, the pause screen and the script bridge see
// it: a source path, one WebmPlayer (a hidden bitmap whose pixels the play screen shows in
// its video sprite) and the calls they make on it by name. The player's events set the
// flags; nothing but resume clears them, except paused.

#include <string>

#include "platform/webm/WebmIoFile.h"
#include "platform/webm/WebmPlayer.h"
#include "runtime/Reflect.h"

class WebmHandler : public rt::Object {
    RT_CLASS(WebmHandler)

    Ref<webmplayer::WebmPlayer> webm; // null until makePlayer
    std::string vidPath;
    Ref<webmplayer::WebmIoFile> io; // null until makePlayer
    Bool initialized = false;
    Bool stopped = false;
    Bool restarted = false;
    Bool played = false;
    Bool ended = false;
    Bool paused = false;

    // A non-empty path is stored; the open player keeps its file until updatePlayer.
    void source(const std::string& path);
    // Opens vidPath in a new, hidden player and listens for its events; does not play.
    void makePlayer();
    // Opens the current vidPath in the player (makePlayer opened the path given before).
    void updatePlayer();
    // Goes on from the current frame.
    void play();
    // Stops and goes back to the first frame.
    void stop();
    // The first frame, playing.
    void restart();
    // Forgets a pause without changing playback.
    void clearPause();
    void pause();
    void resume();
    // The picture reaches the screen through the play state's sprite, not the player.
    void show();
    // Frames are advancing.
    bool get_playing() const;

    void onPlay();
    void onStop();
    void onRestart();
    void onEnd();

    static Ref<WebmHandler> create();

private:
    void listen();
};
