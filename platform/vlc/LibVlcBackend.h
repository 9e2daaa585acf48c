#pragma once
// The video backend over libVLC's C interface. libVLC's errors go to the trace log, each
// message once per instance, and when the instance goes the count of its repeats on a line that
// names it; so do those of libav, which its decoders run on.

#include <string>
#include <utility>
#include <vector>

#include "platform/vlc/VlcBackend.h"

namespace vlc {

class LibVlcBackend : public VlcBackend {
public:
    LibVlcBackend() = default;
    // Command-line options for each instance it makes (tests change how libVLC plays).
    explicit LibVlcBackend(std::vector<std::string> instanceArguments)
        : instanceArguments_(std::move(instanceArguments)) {}

    // libav's errors go to the trace log from here on, each line of a message led by "libav: "
    // and the component, escaped as all outside text is; the first instance made does it.
    // Thread-safe.
    static void routeLibavLog();
    // Traces how often each of libav's messages repeated since it was first traced, on a line
    // that names the message (an instance's release does it).
    static void endLibavRepeats();

    Instance* newInstance() override;
    Media* newMediaPath(Instance* instance, const std::string& path) override;
    Media* newMediaLocation(Instance* instance, const std::string& location) override;
    Player* newPlayer(Media* media) override;

    void releaseInstance(Instance* instance) override;
    void releaseMedia(Media* media) override;
    void releasePlayer(Player* player) override;

    void parseMedia(Media* media) override;
    void addMediaOption(Media* media, const std::string& option) override;
    int64_t mediaDuration(Media* media) override;

    void attachEvent(Player* player, int type, Sink* sink) override;
    void detachEvent(Player* player, int type, Sink* sink) override;
    void setVideoCallbacks(Player* player, Sink* sink) override;

    void play(Player* player) override;
    void stop(Player* player) override;
    void setVolume(Player* player, int volume) override;
    void setFullscreen(Player* player, bool fullscreen) override;
    unsigned videoWidth(Player* player) override;
    unsigned videoHeight(Player* player) override;
    bool videoTrackSize(Media* media, unsigned* width, unsigned* height) override;
    int64_t length(Player* player) override;
    void run(PlayerThread& thread, std::function<void()> call) override;
    void releaseLater(PlayerThread& thread, std::function<void()> release) override;
    bool waitReleases(double timeoutMs) override;
    bool audioOutputFailed() override;

private:
    std::vector<std::string> instanceArguments_;
};

} // namespace vlc
