/*
 * Starts sound loads in the asset loader and keeps their tickets until they are collected or
 * finished; ids that are already cached or unknown get no ticket.
 */
#include "source/SongAudioPreload.h"

#include <algorithm>

#include "platform/display/Assets.h"

void SongAudioPreload::start(const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
        if (id.empty() || display::Assets::cache.hasSound(id)) continue;
        // An id no library knows is the start's to report, once.
        if (!display::Assets::exists(id, display::AssetType::SOUND) &&
            !display::Assets::exists(id, display::AssetType::MUSIC))
            continue;
        loads_.push_back(display::AssetLoader::loadSound(id, nullptr));
    }
}

void SongAudioPreload::collect() {
    std::erase_if(loads_,
                  [](display::AssetLoader::Ticket load) { return !display::AssetLoader::pending(load); });
}

void SongAudioPreload::finish() {
    // The tickets are moved out first, so pending() already answers false while the loads are
    // being finished.
    const std::vector<display::AssetLoader::Ticket> loads = std::move(loads_);
    loads_.clear();
    for (display::AssetLoader::Ticket load : loads)
        display::AssetLoader::finish(load);
}
