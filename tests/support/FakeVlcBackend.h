#pragma once
// A stand-in for libVLC: it logs every call a player makes (one line each, e.g.
// "option input-repeat=0", "volume 29"), counts the objects it hands out, and lets a test
// play libVLC's threads: events into the attached sink, and frames through its format, lock
// and unlock callbacks. Releases run at once unless deferred, as libVLC's release thread
// defers them: then they wait until the test runs them. Install it with
// VlcBackend::setCurrent; the guard puts libVLC back.

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/vlc/VlcBackend.h"

namespace vlc {
struct Instance {};
struct Media {};
struct Player {};
} // namespace vlc

class FakeVlcBackend : public vlc::VlcBackend {
public:
    std::vector<std::string> log;
    // What the next objects made report, and whether they can be made at all.
    bool instancesFail = false, mediaFails = false, playersFail = false;
    unsigned width = 1280, height = 720;
    // The video track's own size; 0 while none is known.
    unsigned trackWidth = 0, trackHeight = 0;
    int64_t duration = 3000, playerLength = 3000;
    // The sink of the latest attach or video callbacks.
    Sink* sink = nullptr;
    int instances = 0, media = 0, players = 0;
    // Releases handed over while deferReleases is set, for runReleases.
    bool deferReleases = false;
    std::vector<std::function<void()>> releases;

    // Lines of the log that start with the prefix, in order.
    std::vector<std::string> calls(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& line : log)
            if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
        return out;
    }

    // One decoded frame: the decoder proposes a picture of the given size (a format callback
    // first when that changes), and the frame comes at the size the sink answered: lock, the
    // pixels (BGRX, from pixel(x, y) as 0xRRGGBB; the fourth byte set to junk), unlock. false
    // when the sink refused the format or answered one larger than proposed.
    bool frame(unsigned w, unsigned h, const std::function<uint32_t(unsigned, unsigned)>& pixel) {
        if (w != proposedWidth || h != proposedHeight) {
            char chroma[5] = "I420";
            unsigned fw = w, fh = h, pitches[3] = {}, lines[3] = {};
            if (sink->formatCallback(chroma, &fw, &fh, pitches, lines) == 0) return false;
            if (std::memcmp(chroma, "RV32", 4) != 0 || fw > w || fh > h || pitches[0] != fw * 4 ||
                lines[0] != fh)
                return false;
            proposedWidth = w;
            proposedHeight = h;
            formatWidth = fw;
            formatHeight = fh;
        }
        void* planes[3] = {};
        sink->lockCallback(planes);
        auto* bytes = static_cast<uint8_t*>(planes[0]);
        for (unsigned y = 0; y < formatHeight; ++y)
            for (unsigned x = 0; x < formatWidth; ++x) {
                const uint32_t rgb = pixel(x, y);
                uint8_t* p = bytes + (static_cast<size_t>(y) * formatWidth + x) * 4;
                p[0] = uint8_t(rgb), p[1] = uint8_t(rgb >> 8), p[2] = uint8_t(rgb >> 16), p[3] = 0x5a;
            }
        sink->unlockCallback(nullptr, planes);
        return true;
    }
    bool frame(unsigned w, unsigned h, uint32_t rgb) {
        return frame(w, h, [rgb](unsigned, unsigned) { return rgb; });
    }
    void event(int type, int64_t value = 0) { sink->eventCallback(type, value); }
    void runReleases() {
        std::vector<std::function<void()>> due = std::move(releases);
        releases.clear();
        for (auto& release : due)
            release();
    }

    vlc::Instance* newInstance() override {
        log.push_back("new instance");
        if (instancesFail) return nullptr;
        ++instances;
        return new vlc::Instance;
    }
    vlc::Media* newMediaPath(vlc::Instance* instance, const std::string& path) override {
        log.push_back("media path " + path);
        return newMedia(instance);
    }
    vlc::Media* newMediaLocation(vlc::Instance* instance, const std::string& location) override {
        log.push_back("media location " + location);
        return newMedia(instance);
    }
    vlc::Player* newPlayer(vlc::Media* m) override {
        log.push_back("new player");
        if (!m || playersFail) return nullptr;
        ++players;
        return new vlc::Player;
    }
    void releaseInstance(vlc::Instance* instance) override {
        log.push_back("release instance");
        if (instance) --instances;
        delete instance;
    }
    void releaseMedia(vlc::Media* m) override {
        log.push_back("release media");
        if (m) --media;
        delete m;
    }
    void releasePlayer(vlc::Player* player) override {
        log.push_back("release player");
        if (player) --players;
        delete player;
    }
    void parseMedia(vlc::Media*) override { log.push_back("parse"); }
    void addMediaOption(vlc::Media*, const std::string& option) override {
        log.push_back("option " + option);
    }
    int64_t mediaDuration(vlc::Media*) override { return duration; }
    void attachEvent(vlc::Player*, int type, Sink* s) override {
        log.push_back("attach " + std::to_string(type));
        sink = s;
    }
    void detachEvent(vlc::Player*, int type, Sink*) override {
        log.push_back("detach " + std::to_string(type));
    }
    void setVideoCallbacks(vlc::Player*, Sink* s) override {
        log.push_back("video callbacks");
        sink = s;
        proposedWidth = proposedHeight = formatWidth = formatHeight = 0;
    }
    void play(vlc::Player* player) override { log.push_back(player ? "play" : "play nothing"); }
    void stop(vlc::Player* player) override { log.push_back(player ? "stop" : "stop nothing"); }
    void setVolume(vlc::Player*, int volume) override { log.push_back("volume " + std::to_string(volume)); }
    void setFullscreen(vlc::Player*, bool on) override {
        log.push_back(on ? "fullscreen on" : "fullscreen off");
    }
    unsigned videoWidth(vlc::Player*) override { return width; }
    unsigned videoHeight(vlc::Player*) override { return height; }
    bool videoTrackSize(vlc::Media*, unsigned* w, unsigned* h) override {
        if (trackWidth == 0 || trackHeight == 0) return false;
        *w = trackWidth;
        *h = trackHeight;
        return true;
    }
    int64_t length(vlc::Player*) override { return playerLength; }
    void releaseLater(std::function<void()> release) override {
        if (deferReleases)
            releases.push_back(std::move(release));
        else
            release();
    }

private:
    vlc::Media* newMedia(vlc::Instance* instance) {
        if (!instance || mediaFails) return nullptr;
        ++media;
        return new vlc::Media;
    }
    unsigned proposedWidth = 0, proposedHeight = 0, formatWidth = 0, formatHeight = 0;
};

// Installs a fresh fake for the life of the guard.
struct FakeVlcGuard {
    std::shared_ptr<FakeVlcBackend> fake = std::make_shared<FakeVlcBackend>();
    FakeVlcGuard() { vlc::VlcBackend::setCurrent(fake); }
    ~FakeVlcGuard() {
        fake->runReleases(); // what a test left deferred still goes
        vlc::VlcBackend::setCurrent(nullptr);
    }
    FakeVlcBackend* operator->() const { return fake.get(); }
};
