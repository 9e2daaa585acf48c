#pragma once
// libVLC itself, held at the first picture: the video opens, decodes and plays as in the game,
// but each player is handed only its first decoded picture, and the end of the video is not
// reported. A screen that shows a video then looks the same whenever it is shot, however fast
// the machine decodes. A late picture is neither skipped by the decoder nor dropped by the
// output here (the game lets libVLC do both, to keep up), so every picture is handed over in
// order and the first one is the video's first frame, however loaded the machine.
// Install it with VlcBackend::setCurrent.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/vlc/LibVlcBackend.h"

class FirstPictureVlcBackend : public vlc::VlcBackend {
public:
    // Players that have been handed their first picture.
    int picturesShown() const { return shown_.load(); }

    vlc::Instance* newInstance() override { return real_.newInstance(); }
    vlc::Media* newMediaPath(vlc::Instance* instance, const std::string& path) override {
        return real_.newMediaPath(instance, path);
    }
    vlc::Media* newMediaLocation(vlc::Instance* instance, const std::string& location) override {
        return real_.newMediaLocation(instance, location);
    }
    vlc::Player* newPlayer(vlc::Media* media) override { return real_.newPlayer(media); }
    void releaseInstance(vlc::Instance* instance) override { real_.releaseInstance(instance); }
    void releaseMedia(vlc::Media* media) override { real_.releaseMedia(media); }
    void releasePlayer(vlc::Player* player) override { real_.releasePlayer(player); }
    void parseMedia(vlc::Media* media) override { real_.parseMedia(media); }
    void addMediaOption(vlc::Media* media, const std::string& option) override {
        real_.addMediaOption(media, option);
    }
    int64_t mediaDuration(vlc::Media* media) override { return real_.mediaDuration(media); }

    void attachEvent(vlc::Player* player, int type, Sink* sink) override {
        real_.attachEvent(player, type, gate(sink));
    }
    void detachEvent(vlc::Player* player, int type, Sink* sink) override {
        real_.detachEvent(player, type, gate(sink));
    }
    // Each video's frames start here, so its first picture goes through again.
    void setVideoCallbacks(vlc::Player* player, Sink* sink) override {
        Gate* g = gate(sink);
        g->rearm();
        real_.setVideoCallbacks(player, g);
    }

    void play(vlc::Player* player) override { real_.play(player); }
    void stop(vlc::Player* player) override { real_.stop(player); }
    void setVolume(vlc::Player* player, int volume) override { real_.setVolume(player, volume); }
    void setFullscreen(vlc::Player* player, bool on) override { real_.setFullscreen(player, on); }
    unsigned videoWidth(vlc::Player* player) override { return real_.videoWidth(player); }
    unsigned videoHeight(vlc::Player* player) override { return real_.videoHeight(player); }
    bool videoTrackSize(vlc::Media* media, unsigned* width, unsigned* height) override {
        return real_.videoTrackSize(media, width, height);
    }
    int64_t length(vlc::Player* player) override { return real_.length(player); }
    // A player handed over here calls back into this backend until it is released; it holds
    // the backend, so the gates below outlive it.
    void run(vlc::PlayerThread& thread, std::function<void()> call) override {
        real_.run(thread, std::move(call));
    }
    void releaseLater(vlc::PlayerThread& thread, std::function<void()> release) override {
        real_.releaseLater(thread, std::move(release));
    }
    bool waitReleases(double timeoutMs) override { return real_.waitReleases(timeoutMs); }
    bool audioOutputFailed() override { return real_.audioOutputFailed(); }

private:
    // Stands between libVLC's threads and one player. Every picture is still decoded into the
    // player's spare buffer, but only the first is completed; the latest stays that one.
    class Gate : public Sink {
    public:
        Gate(Sink& player, std::atomic<int>& shown) : player_(player), shown_(shown) {}
        void eventCallback(int type, int64_t value) override {
            if (type != vlc::EndReached) player_.eventCallback(type, value);
        }
        unsigned formatCallback(char* chroma, unsigned* width, unsigned* height, unsigned* pitches,
                                unsigned* lines) override {
            return player_.formatCallback(chroma, width, height, pitches, lines);
        }
        void* lockCallback(void** planes) override { return player_.lockCallback(planes); }
        void rearm() { done_ = false; }
        void unlockCallback(void* picture, void* const* planes) override {
            if (done_.exchange(true)) return;
            player_.unlockCallback(picture, planes);
            ++shown_;
        }

    private:
        Sink& player_;
        std::atomic<int>& shown_;
        std::atomic<bool> done_{false};
    };

    // A player's gate, made at its first call; a later player at the same address (the earlier
    // one released) gets the same gate. Detaching runs on the video's own thread.
    Gate* gate(Sink* player) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::unique_ptr<Gate>& g = gates_[player];
        if (!g) g = std::make_unique<Gate>(*player, shown_);
        return g.get();
    }

    vlc::LibVlcBackend real_{{"--no-drop-late-frames", "--no-skip-frames", "--no-avcodec-hurry-up",
                              "--avcodec-skip-frame=0", "--avcodec-skip-idct=0"}};
    std::mutex mutex_;
    std::map<Sink*, std::unique_ptr<Gate>> gates_;
    std::atomic<int> shown_{0};
};
