#include "platform/vlc/LibVlcBackend.h"

#include <vlc/vlc.h>
extern "C" {
#include <libavutil/log.h>
}

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/Error.h"
#include "runtime/Text.h"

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
// goes through releaseLater; like every call of a player, this wait runs on the video's own
// thread, never the game's.
constexpr auto kOpenWait = std::chrono::seconds(3);
constexpr int kParseWaitMs = 3000;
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

// libVLC's errors go to the trace log, each once per instance: a decoder retries its output
// for every block (an audio output that cannot open, a converter that does not exist), which
// would write the same lines hundreds of times per video. The repeats are counted and traced
// when the instance goes, on one line that names the message they count: every message of an
// instance is traced from the same place, so the place alone tells none of them apart.
constexpr size_t kLoggedMessages = 32; // distinct messages per instance; the rest are counted

std::atomic<bool> noAudioOutput{false};

struct InstanceLog {
    struct Run {
        std::string module;
        std::string message;
        int64_t repeats = 0;
    };

    const char* source = "libVLC: "; // leads each line, before the module
    std::mutex mutex;
    std::vector<Run> runs;
    int64_t unlisted = 0;

    // The module's and the message's text come from a library that quotes the file it plays
    // (names, tags, a stream's own strings): both are escaped, and each line of a message is
    // led by the source and the module, so that no part of it can pass for a line of the game's.
    // The line breaks that end a message go, and a message of nothing else with them.
    void add(std::string_view module, std::string_view message) {
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
            message.remove_suffix(1);
        if (message.empty()) return;
        std::lock_guard<std::mutex> lock(mutex);
        for (Run& run : runs)
            if (run.module == module && run.message == message) {
                ++run.repeats;
                return;
            }
        if (runs.size() >= kLoggedMessages) {
            ++unlisted;
            return;
        }
        runs.push_back({std::string(module), std::string(message), 0});
        const std::string lead = leadOf(module);
        std::string shown = lead;
        for (const char c : rt::logText(message, rt::LineBreaks::kept)) {
            shown += c;
            if (c == '\n') shown += lead;
        }
        rt::traceShown(__FILE__, __LINE__, shown);
    }
    void end() {
        std::lock_guard<std::mutex> lock(mutex);
        for (const Run& run : runs)
            if (run.repeats > 0)
                rt::traceShown(__FILE__, __LINE__,
                               leadOf(run.module) + rt::logText(run.message) + " (repeated " +
                                   std::to_string(run.repeats) +
                                   (run.repeats == 1 ? " more time)" : " more times)"));
        runs.clear();
        if (unlisted > 0) TRACE(source, unlisted, " more errors of other kinds");
        unlisted = 0;
    }

private:
    std::string leadOf(std::string_view module) const {
        return std::string(source) + rt::logText(module) + ": ";
    }
};

// libVLC's decoders run on libav, which writes its own errors ("[h264 @ 0x...] get_buffer()
// failed" as a video is closed) straight to standard error unless the program takes them.
// They go to the trace log as libVLC's do, led by "libav: " and the component that wrote them,
// each message once until the next instance goes. Never freed: a decoder thread may still
// write one as the process ends.
InstanceLog& libavLog() {
    static InstanceLog* const log = [] {
        auto* made = new InstanceLog();
        made->source = "libav: ";
        return made;
    }();
    return *log;
}

void onLibavLog(void* object, int level, const char* format, va_list args) {
    // libav leaves the level to the callback; libVLC sets it (errors, unless told to be quiet).
    if (level > AV_LOG_ERROR || level > av_log_get_level()) return;
    char message[512];
    if (std::vsnprintf(message, sizeof message, format, args) < 0) return;
    const AVClass* kind = object ? *static_cast<const AVClass* const*>(object) : nullptr;
    const char* item = kind && kind->item_name ? kind->item_name(object) : nullptr;
    libavLog().add(item ? item : "?", message);
}

std::mutex instanceLogsMutex;
std::map<Instance*, std::unique_ptr<InstanceLog>> instanceLogs;

void onLog(void* data, int level, const libvlc_log_t* context, const char* format, va_list args) {
    if (level < LIBVLC_ERROR) return;
    char message[512];
    if (std::vsnprintf(message, sizeof message, format, args) < 0) return;
    const char* module = nullptr;
    const char* file = nullptr;
    unsigned line = 0;
    libvlc_log_get_context(context, &module, &file, &line);
    // The decoder found no audio output: later videos play without sound rather than retry.
    if (std::string_view(message) == "failed to create audio output") noAudioOutput = true;
    static_cast<InstanceLog*>(data)->add(module ? module : "?", message);
}

libvlc_instance_t* newLoggedInstance(InstanceLog* log, const std::vector<std::string>& arguments = {}) {
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    libvlc_instance_t* instance = libvlc_new(static_cast<int>(argv.size()), argv.data());
    if (instance) libvlc_log_set(instance, onLog, log);
    return instance;
}

} // namespace

void LibVlcBackend::routeLibavLog() {
    static std::once_flag routed;
    std::call_once(routed, [] { av_log_set_callback(onLibavLog); });
}

void LibVlcBackend::endLibavRepeats() {
    libavLog().end();
}

Instance* LibVlcBackend::newInstance() {
    routeLibavLog(); // before the first decoder can write
    // libVLC unloads its plugins when its last instance goes and loads them all again with the
    // next (about a second each time), losing what the plugins allocated for themselves. One
    // instance made first and never released keeps them loaded for the life of the process.
    static InstanceLog* const keeperLog = new InstanceLog(); // lives as long as the keeper
    static libvlc_instance_t* const pluginKeeper = newLoggedInstance(keeperLog);
    (void)pluginKeeper;
    auto log = std::make_unique<InstanceLog>();
    libvlc_instance_t* instance = newLoggedInstance(log.get(), instanceArguments_);
    if (!instance) return nullptr;
    std::lock_guard<std::mutex> lock(instanceLogsMutex);
    instanceLogs[reinterpret_cast<Instance*>(instance)] = std::move(log);
    return reinterpret_cast<Instance*>(instance);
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
    if (!instance) return;
    libvlc_log_unset(native(instance));
    libvlc_release(native(instance));
    std::unique_ptr<InstanceLog> log;
    {
        std::lock_guard<std::mutex> lock(instanceLogsMutex);
        const auto it = instanceLogs.find(instance);
        if (it == instanceLogs.end()) return;
        log = std::move(it->second);
        instanceLogs.erase(it);
    }
    log->end();
    endLibavRepeats();
}

bool LibVlcBackend::audioOutputFailed() {
    return noAudioOutput.load();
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
    // On libVLC's own thread, with a deadline: a file that never answers (a named pipe) would
    // hold the caller. The size and duration are read again once the video plays.
    if (media) libvlc_media_parse_with_options(native(media), libvlc_media_parse_local, kParseWaitMs);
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

bool LibVlcBackend::videoTrackSize(Media* media, unsigned* width, unsigned* height) {
    if (!media) return false;
    libvlc_media_track_t** tracks = nullptr;
    const unsigned count = libvlc_media_tracks_get(native(media), &tracks);
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i)
        if (tracks[i]->i_type == libvlc_track_video && tracks[i]->video) {
            *width = tracks[i]->video->i_width;
            *height = tracks[i]->video->i_height;
            found = true;
        }
    if (tracks) libvlc_media_tracks_release(tracks, count);
    return found;
}

int64_t LibVlcBackend::length(Player* player) {
    return player ? libvlc_media_player_get_length(native(player)) : -1;
}

void LibVlcBackend::run(PlayerThread& thread, std::function<void()> call) {
    thread.post(std::move(call));
}

void LibVlcBackend::releaseLater(PlayerThread& thread, std::function<void()> release) {
    thread.post(std::move(release));
}

bool LibVlcBackend::waitReleases(double timeoutMs) {
    return PlayerThread::waitAll(timeoutMs);
}

} // namespace vlc
