#include "tools/assetgen/audio/EncodeJobs.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "tools/assetgen/audio/OggWriter.h"

namespace assetgen::audio {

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
    std::vector<std::vector<std::uint8_t>> encoded(jobs_.size());
    std::vector<std::exception_ptr> errors(jobs_.size());
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (std::size_t i = next++; i < jobs_.size(); i = next++) {
            try {
                encoded[i] = encodeOgg(jobs_[i].render(), serialFor(jobs_[i].path));
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    for (auto& t : pool)
        t.join();
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
        if (errors[i]) std::rethrow_exception(errors[i]);
        pack.write(jobs_[i].library, jobs_[i].path, jobs_[i].type, encoded[i]);
    }
    jobs_.clear();
}

} // namespace assetgen::audio
