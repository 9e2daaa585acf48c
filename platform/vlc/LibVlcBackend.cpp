#include "platform/vlc/LibVlcBackend.h"

#include <vlc/vlc.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/vlc/ReleaseThread.h"

namespace vlc {

namespace {

libvlc_instance_t* native(Instance* p) {
    return reinterpret_cast<libvlc_instance_t*>(p);
}
libvlc_media_t* native(Media* p) {
    return reinterpret_cast<libvlc_media_t*>(p);
}
libvlc_media_player_t* native(Player* p) {
    return reinterpret_cast<libvlc_media_player_t*>(p);
}

void onEvent(const libvlc_event_t* event, void* data) {
    const int64_t value =
        event->type == libvlc_MediaPlayerTimeChanged ? event->u.media_player_time_changed.new_time : 0;
    static_cast<VlcBackend::Sink*>(data)->eventCallback(event->type, value);
}

unsigned onFormat(void** opaque, char* chroma, unsigned* width, unsigned* height, unsigned* pitches,
                  unsigned* lines) {
    return static_cast<VlcBackend::Sink*>(*opaque)->formatCallback(chroma, width, height, pitches, lines);
}

void* onLock(void* opaque, void** planes) {
    return static_cast<VlcBackend::Sink*>(opaque)->lockCallback(planes);
}

void onUnlock(void* opaque, void* picture, void* const* planes) {
    static_cast<VlcBackend::Sink*>(opaque)->unlockCallback(picture, planes);
}

void onDisplay(void*, void*) {}
void onCleanup(void*) {}

// libVLC opens a media on its input thread after play returns: it probes the file and reads
// its header and tags (the tag reader plugin among others). A stop in that time cuts those
// reads short under the plugins, and the tag reader crashed on them. So a stop waits until
// the player played, failed or ended first; for a location that never answers, not longer
// than kOpenWait. The player's state alone cannot tell: it is not Opening yet right after
// play, and still Stopped right after a play that follows a stop. A player left for good
// goes through releaseLater, so that this wait runs on the release thread, never the game's.
constexpr auto kOpenWait = std::chrono::seconds(3);
const int kOpenedEvents[] = {libvlc_MediaPlayerPlaying, libvlc_MediaPlayerEncounteredError,
                             libvlc_MediaPlayerEndReached, libvlc_MediaPlayerStopped};

struct OpenWatch {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = true;
};

std::mutex openWatchesMutex;
std::map<Player*, std::shared_ptr<OpenWatch>> openWatches;

void onOpened(const libvlc_event_t*, void* data) {
    auto* watch = static_cast<OpenWatch*>(data);
    {
        std::lock_guard<std::mutex> lock(watch->mutex);
        watch->open = true;
    }
    watch->opened.notify_all();
}

std::shared_ptr<OpenWatch> openWatchOf(Player* player) {
    std::lock_guard<std::mutex> lock(openWatchesMutex);
    const auto it = openWatches.find(player);
    return it == openWatches.end() ? nullptr : it->second;
}

} // namespace

Instance* LibVlcBackend::newInstance() {
    // libVLC unloads its plugins when its last instance goes and loads them all again with the
    // next (about a second each time), losing what the plugins allocated for themselves. One
    // instance made first and never released keeps them loaded for the life of the process.
    static libvlc_instance_t* const pluginKeeper = libvlc_new(0, nullptr);
    (void)pluginKeeper;
    return reinterpret_cast<Instance*>(libvlc_new(0, nullptr));
}

Media* LibVlcBackend::newMediaPath(Instance* instance, const std::string& path) {
    return instance ? reinterpret_cast<Media*>(libvlc_media_new_path(native(instance), path.c_str()))
                    : nullptr;
}

Media* LibVlcBackend::newMediaLocation(Instance* instance, const std::string& location) {
    return instance ? reinterpret_cast<Media*>(libvlc_media_new_location(native(instance), location.c_str()))
                    : nullptr;
}

Player* LibVlcBackend::newPlayer(Media* media) {
    return media ? reinterpret_cast<Player*>(libvlc_media_player_new_from_media(native(media))) : nullptr;
}

void LibVlcBackend::releaseInstance(Instance* instance) {
    if (instance) libvlc_release(native(instance));
}

void LibVlcBackend::releaseMedia(Media* media) {
    if (media) libvlc_media_release(native(media));
}

void LibVlcBackend::releasePlayer(Player* player) {
    if (!player) return;
    if (const std::shared_ptr<OpenWatch> watch = openWatchOf(player)) {
        for (int type : kOpenedEvents)
            libvlc_event_detach(libvlc_media_player_event_manager(native(player)), type, onOpened,
                                watch.get());
        std::lock_guard<std::mutex> lock(openWatchesMutex);
        openWatches.erase(player);
    }
    libvlc_media_player_release(native(player));
}

void LibVlcBackend::parseMedia(Media* media) {
    // The synchronous parse: the size and duration are known before the first frame.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (media) libvlc_media_parse(native(media));
#pragma GCC diagnostic pop
}

void LibVlcBackend::addMediaOption(Media* media, const std::string& option) {
    if (media) libvlc_media_add_option(native(media), option.c_str());
}

int64_t LibVlcBackend::mediaDuration(Media* media) {
    return media ? libvlc_media_get_duration(native(media)) : -1;
}

void LibVlcBackend::attachEvent(Player* player, int type, Sink* sink) {
    if (player) libvlc_event_attach(libvlc_media_player_event_manager(native(player)), type, onEvent, sink);
}

void LibVlcBackend::detachEvent(Player* player, int type, Sink* sink) {
    if (player) libvlc_event_detach(libvlc_media_player_event_manager(native(player)), type, onEvent, sink);
}

void LibVlcBackend::setVideoCallbacks(Player* player, Sink* sink) {
    if (!player) return;
    libvlc_video_set_format_callbacks(native(player), onFormat, onCleanup);
    libvlc_video_set_callbacks(native(player), onLock, onUnlock, onDisplay, sink);
}

void LibVlcBackend::play(Player* player) {
    if (!player) return;
    std::shared_ptr<OpenWatch> watch = openWatchOf(player);
    if (!watch) {
        watch = std::make_shared<OpenWatch>();
        for (int type : kOpenedEvents)
            libvlc_event_attach(libvlc_media_player_event_manager(native(player)), type, onOpened,
                                watch.get());
        std::lock_guard<std::mutex> lock(openWatchesMutex);
        openWatches[player] = watch;
    }
    {
        std::lock_guard<std::mutex> lock(watch->mutex);
        watch->open = false;
    }
    // A play that starts nothing (the player plays already) reports nothing either.
    if (libvlc_media_player_play(native(player)) != 0 || libvlc_media_player_is_playing(native(player))) {
        std::lock_guard<std::mutex> lock(watch->mutex);
        watch->open = true;
    }
}

void LibVlcBackend::stop(Player* player) {
    if (!player) return;
    if (const std::shared_ptr<OpenWatch> watch = openWatchOf(player)) {
        std::unique_lock<std::mutex> lock(watch->mutex);
        watch->opened.wait_for(lock, kOpenWait, [&] { return watch->open; });
    }
    libvlc_media_player_stop(native(player));
}

void LibVlcBackend::setVolume(Player* player, int volume) {
    if (player) libvlc_audio_set_volume(native(player), volume);
}

void LibVlcBackend::setFullscreen(Player* player, bool fullscreen) {
    if (player) libvlc_set_fullscreen(native(player), fullscreen);
}

// The first video track's size, 0 while none is known.
unsigned LibVlcBackend::videoWidth(Player* player) {
    unsigned width = 0, height = 0;
    if (!player || libvlc_video_get_size(native(player), 0, &width, &height) != 0) return 0;
    return width;
}

unsigned LibVlcBackend::videoHeight(Player* player) {
    unsigned width = 0, height = 0;
    if (!player || libvlc_video_get_size(native(player), 0, &width, &height) != 0) return 0;
    return height;
}

int64_t LibVlcBackend::length(Player* player) {
    return player ? libvlc_media_player_get_length(native(player)) : -1;
}

void LibVlcBackend::releaseLater(std::function<void()> release) {
    ReleaseThread::shared().post(std::move(release));
}

} // namespace vlc
