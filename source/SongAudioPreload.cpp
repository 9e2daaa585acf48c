#include "source/SongAudioPreload.h"

#include <chrono>
#include <optional>
#include <system_error>

#include "platform/display/Assets.h"
#include "platform/display/Error.h"
#include "platform/display/Sound.h"

namespace {
void cache(const std::string& id, const Ref<display::Sound>& sound) {
    if (sound && !display::Assets::cache.hasSound(id)) display::Assets::cache.setSound(id, sound);
}
} // namespace

void SongAudioPreload::start(const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
        if (id.empty() || display::Assets::cache.hasSound(id)) continue;
        std::optional<std::string> file;
        try {
            if (display::Assets::exists(id, display::AssetType::SOUND) ||
                display::Assets::exists(id, display::AssetType::MUSIC))
                if (auto path = display::Assets::getPath(id)) file = display::Assets::resolveInRoot(*path);
        } catch (const display::Error&) {
            // Left to the start, which reports it.
        }
        if (!file) continue;
        try {
            jobs_.push_back({id, std::async(std::launch::async, [path = *file]() -> Ref<display::Sound> {
                                 try {
                                     return display::Sound::fromFile(path);
                                 } catch (...) {
                                     // Read again at the start, which reports why.
                                 }
                                 return nullptr;
                             })});
        } catch (const std::system_error&) {
            // No thread to be had: the start decodes it.
        }
    }
}

void SongAudioPreload::collect() {
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        if (it->sound.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++it;
            continue;
        }
        cache(it->id, it->sound.get());
        it = jobs_.erase(it);
    }
}

void SongAudioPreload::finish() {
    std::vector<Job> jobs = std::move(jobs_);
    jobs_.clear();
    for (Job& job : jobs)
        cache(job.id, job.sound.get());
}
