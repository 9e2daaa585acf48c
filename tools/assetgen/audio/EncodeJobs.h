#pragma once
// Renders and encodes a batch of audio files on several threads, then writes them into
// the pack in the order they were added, so the pack's contents and manifests do not
// depend on which thread finished first.

#include <functional>
#include <string>
#include <vector>

#include "tools/assetgen/Pack.h"
#include "tools/assetgen/audio/Synth.h"

namespace assetgen::audio {

class EncodeJobs {
public:
    void add(std::string library, std::string path, AssetType type, std::function<Track()> render);
    void run(Pack& pack);

private:
    struct Job {
        std::string library, path;
        AssetType type;
        std::function<Track()> render;
    };
    std::vector<Job> jobs_;
};

// A fixed stream serial per file, derived from its path.
int serialFor(const std::string& path);

} // namespace assetgen::audio
