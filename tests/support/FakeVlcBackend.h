#pragma once
// A stand-in for libVLC: it logs every call a player makes (one line each, e.g.
// "option input-repeat=0", "volume 29"), counts the objects it hands out, and lets a test
// play libVLC's threads: events into the attached sink, and frames through its format, lock
// and unlock callbacks. A player's calls run at once on the thread that asks, and so do its
// releases unless deferred: then they wait until the test runs them. Install it with
// VlcBackend::setCurrent; the guard puts libVLC back.
//
// BlockingVlcBackend runs each player's calls on the video's own thread, as libVLC's backend
// does, and holds the calls it is told to block (play, the volume, the stop) until the test
// lets them go, as libVLC's locks may hold them for seconds or for good.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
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

    // Adds a line to the log: from a video's thread too.
    void note(std::string line) {
        std::lock_guard<std::mutex> lock(logMutex);
        log.push_back(std::move(line));
    }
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
    // libVLC's event, sent from the calling thread as libVLC sends it: holding its own locks.
    void event(int type, int64_t value = 0) {
        insideEvent() = true;
        sink->eventCallback(type, value);
        insideEvent() = false;
    }
    static bool& insideEvent() {
        thread_local bool inside = false;
        return inside;
    }
    void runReleases() {
        std::vector<std::function<void()>> due = std::move(releases);
        releases.clear();
        for (auto& release : due)
            release();
    }

    vlc::Instance* newInstance() override {
        note("new instance");
        if (instancesFail) return nullptr;
        ++instances;
        return new vlc::Instance;
    }
    vlc::Media* newMediaPath(vlc::Instance* instance, const std::string& path) override {
        note("media path " + path);
        return newMedia(instance);
    }
    vlc::Media* newMediaLocation(vlc::Instance* instance, const std::string& location) override {
        note("media location " + location);
        return newMedia(instance);
    }
    vlc::Player* newPlayer(vlc::Media* m) override {
        note("new player");
        if (!m || playersFail) return nullptr;
        ++players;
        return new vlc::Player;
    }
    void releaseInstance(vlc::Instance* instance) override {
        note("release instance");
        if (instance) --instances;
        delete instance;
    }
    void releaseMedia(vlc::Media* m) override {
        note("release media");
        if (m) --media;
        delete m;
    }
    void releasePlayer(vlc::Player* player) override {
        note("release player");
        if (player) --players;
        delete player;
    }
    void parseMedia(vlc::Media*) override { note("parse"); }
    void addMediaOption(vlc::Media*, const std::string& option) override { note("option " + option); }
    int64_t mediaDuration(vlc::Media*) override { return duration; }
    void attachEvent(vlc::Player*, int type, Sink* s) override {
        note("attach " + std::to_string(type));
        sink = s;
    }
    void detachEvent(vlc::Player*, int type, Sink*) override { note("detach " + std::to_string(type)); }
    void setVideoCallbacks(vlc::Player*, Sink* s) override {
        note("video callbacks");
        sink = s;
        proposedWidth = proposedHeight = formatWidth = formatHeight = 0;
    }
    void play(vlc::Player* player) override { note(player ? "play" : "play nothing"); }
    void stop(vlc::Player* player) override { note(player ? "stop" : "stop nothing"); }
    void setVolume(vlc::Player*, int volume) override { note("volume " + std::to_string(volume)); }
    void setFullscreen(vlc::Player*, bool on) override { note(on ? "fullscreen on" : "fullscreen off"); }
    unsigned videoWidth(vlc::Player*) override { return width; }
    unsigned videoHeight(vlc::Player*) override { return height; }
    bool videoTrackSize(vlc::Media*, unsigned* w, unsigned* h) override {
        if (trackWidth == 0 || trackHeight == 0) return false;
        *w = trackWidth;
        *h = trackHeight;
        return true;
    }
    int64_t length(vlc::Player*) override { return playerLength; }
    void releaseLater(vlc::PlayerThread&, std::function<void()> release) override {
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
    std::mutex logMutex;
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

class BlockingVlcBackend : public FakeVlcBackend {
public:
    // The calls held: any of "instance" (its creation, which loads libVLC's plugins), "play",
    // "volume" and "stop".
    explicit BlockingVlcBackend(std::set<std::string> blocking)
        : blocking_(std::move(blocking)), game_(std::this_thread::get_id()) {}

    // Held calls asked for where nothing may wait on libVLC: on the thread that made this
    // stand-in (the game's), which they would hold as long, or inside one of libVLC's events,
    // whose locks they would take again. They are noted ("volume on the game thread", "volume
    // inside an event") and go on, so that the test fails, not hangs.
    std::vector<std::string> misplaced() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return misplaced_;
    }
    // The calls held now, in the order they came.
    std::vector<std::string> held() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_;
    }
    // Waits until as many calls are held; false after a minute (a hang, not a slow machine).
    bool waitHeld(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return held_.size() >= count; });
    }
    // Waits until the call is held, as waitHeld above.
    bool waitHeld(const std::string& call) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1),
                                 [&] { return std::find(held_.begin(), held_.end(), call) != held_.end(); });
    }
    // Lets every held call and every later one go.
    void letGo() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }

    void run(vlc::PlayerThread& thread, std::function<void()> call) override { thread.post(std::move(call)); }
    void releaseLater(vlc::PlayerThread& thread, std::function<void()> release) override {
        if (deferReleases)
            releases.push_back(std::move(release));
        else
            thread.post(std::move(release));
    }
    bool waitReleases(double timeoutMs) override { return vlc::PlayerThread::waitAll(timeoutMs); }

    vlc::Instance* newInstance() override {
        hold("instance");
        return FakeVlcBackend::newInstance();
    }
    void play(vlc::Player* player) override {
        hold("play");
        FakeVlcBackend::play(player);
    }
    void stop(vlc::Player* player) override {
        hold("stop");
        FakeVlcBackend::stop(player);
    }
    void setVolume(vlc::Player* player, int volume) override {
        hold("volume");
        FakeVlcBackend::setVolume(player, volume);
    }

private:
    void hold(const std::string& call) {
        if (!blocking_.count(call)) return;
        std::unique_lock<std::mutex> lock(mutex_);
        if (std::this_thread::get_id() == game_ || insideEvent()) {
            misplaced_.push_back(call + (insideEvent() ? " inside an event" : " on the game thread"));
            return;
        }
        held_.push_back(call);
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        held_.erase(std::find(held_.begin(), held_.end(), call));
    }

    const std::set<std::string> blocking_;
    const std::thread::id game_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> misplaced_, held_;
    bool open_ = false;
};

// Installs a fresh blocking stand-in for the life of the guard; at its end the held calls go,
// and the guard waits for every video's thread before it puts libVLC back.
struct BlockingVlcGuard {
    std::shared_ptr<BlockingVlcBackend> fake;
    explicit BlockingVlcGuard(std::set<std::string> blocking)
        : fake(std::make_shared<BlockingVlcBackend>(std::move(blocking))) {
        vlc::VlcBackend::setCurrent(fake);
    }
    ~BlockingVlcGuard() {
        fake->letGo();
        fake->runReleases();
        vlc::PlayerThread::waitAll(60000);
        vlc::VlcBackend::setCurrent(nullptr);
    }
    BlockingVlcBackend* operator->() const { return fake.get(); }
};
