#pragma once
// A song's audio (the instrumental and the vocals) decoded on worker threads while the
// countdown runs, so that building the play screen does not wait for it.
//
// The loads go through the asset loader: each is resolved on the game thread at the next
// frame's pump, decoded on a worker and put into the asset cache under its id at a pump after
// that. finish(), at the song's start, finishes those still running at once, so the start
// finds both tracks cached as if it had decoded them there. A sound already cached is not
// decoded again (a restart, a screen left during its countdown); one that cannot be read is
// left out of the cache, so the start reads and reports it as before.

#include <string>
#include <vector>

#include "platform/display/AssetLoader.h"

class SongAudioPreload {
public:
    SongAudioPreload() = default;
    SongAudioPreload(const SongAudioPreload&) = delete;
    SongAudioPreload& operator=(const SongAudioPreload&) = delete;
    // A load still running is left to the loader, which caches it at a later pump: the next
    // screen finds what was decoded.
    ~SongAudioPreload() = default;

    // Asset ids of SOUND or MUSIC assets; empty ids are skipped.
    void start(const std::vector<std::string>& ids);
    // Forgets the loads the loader has reported (each frame of the countdown).
    void collect();
    // Waits for the loads still running; every one is reported (cached or left out) on return.
    void finish();
    bool pending() const { return !loads_.empty(); }

private:
    std::vector<display::AssetLoader::Ticket> loads_;
};
