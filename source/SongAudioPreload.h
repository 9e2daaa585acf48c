#pragma once
// A song's audio (the instrumental and the vocals) decoded on worker threads while the
// countdown runs, so that building the play screen does not wait for it.
//
// start() resolves the files on the game thread and leaves only the decoding to the workers;
// collect(), each frame of the countdown, puts each sound decoded by then into the asset
// cache under its id; finish(), at the song's start, does the same after waiting for a decode
// still running, so the start finds both tracks cached as if it had decoded them there. A
// sound already cached is not decoded again (a restart, a screen left during its countdown);
// one that cannot be read is left out of the cache, so the start reads and reports it as
// before. All of these run on the game thread, which owns the cache.

#include <future>
#include <string>
#include <vector>

#include "runtime/Object.h"

namespace display {
class Sound;
}

class SongAudioPreload {
public:
    SongAudioPreload() = default;
    SongAudioPreload(const SongAudioPreload&) = delete;
    SongAudioPreload& operator=(const SongAudioPreload&) = delete;
    // Waits for the decodes still running but leaves the cache alone: the last owner can go at
    // the process's exit, after the cache. A screen left during its countdown calls finish()
    // from its destroy instead, so the next one finds what was decoded.
    ~SongAudioPreload() = default;

    // Asset ids of SOUND or MUSIC assets; empty ids are skipped.
    void start(const std::vector<std::string>& ids);
    void collect();
    void finish();
    bool pending() const { return !jobs_.empty(); }

private:
    struct Job {
        std::string id;
        std::future<Ref<display::Sound>> sound;
    };
    std::vector<Job> jobs_;
};
