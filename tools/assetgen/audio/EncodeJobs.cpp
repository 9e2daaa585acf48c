/*
 * add() queues a render callback; run() calls it in parallel, encodes the track under a serial
 * hashed from its path, then writes serially and empties the queue.
 */
#include "tools/assetgen/audio/EncodeJobs.h"

#include "tools/assetgen/InParallel.h"
#include "tools/assetgen/audio/OggWriter.h"

namespace assetgen::audio {

// FNV-1a over the path's bytes; the mask clears the sign bit, so the serial is never negative.
int serialFor(const std::string& path) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : path)
        h = (h ^ c) * 16777619u;
    return static_cast<int>(h & 0x7FFFFFFF);
}

void EncodeJobs::add(std::string library, std::string path, AssetType type, std::function<Track()> render) {
    jobs_.push_back({std::move(library), std::move(path), type, std::move(render)});
}

void EncodeJobs::run(Pack& pack) {
    const auto encoded = inParallel<std::vector<std::uint8_t>>(jobs_.size(), [this](std::size_t i) {
        return encodeOgg(jobs_[i].render(), serialFor(jobs_[i].path));
    });
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
        pack.write(jobs_[i].library, jobs_[i].path, jobs_[i].type, encoded[i]);
    }
    jobs_.clear();
}

} // namespace assetgen::audio
