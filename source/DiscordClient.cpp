/*
 * Publishes what the player is doing through one presence client that a background thread drives.
 * Every call works on a shared State: configure stores settings, initialize hands a copy of them
 * to the thread, and the thread starts the client and then alternates between its callbacks and a
 * wait that shutdown can cut short. The phase, read and changed under one mutex, decides what a
 * call may do, so changePresence has an effect only between a successful initialize and shutdown.
 * The stop flag has its own mutex because the thread must never take the first one.
 */
#include "source/DiscordClient.h"

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/discord/DiscordRpc.h"
#include "runtime/Error.h"

#ifndef TUVOLO_DISCORD_APPLICATION_ID
#define TUVOLO_DISCORD_APPLICATION_ID ""
#endif

namespace {

// Whole seconds of a time in milliseconds, in 64 bits: a 32-bit count ends in 2038. Not a
// number, or past what 64 bits hold, gives 0 (no timestamp).
int64_t wholeSeconds(Float ms) {
    // Cuts towards zero: 1999 ms gives 1 and -1500 ms gives -1.
    const Float seconds = std::trunc(ms / 1000);
    // The limit lies just under 2^63, about 9.223e18, since casting a floating value that the
    // target cannot hold is undefined.
    return std::isfinite(seconds) && std::fabs(seconds) < 9.2e18 ? static_cast<int64_t>(seconds) : 0;
}

struct State {
    // Only IDLE lets initialize start a thread; OFF and CLOSED lead back to IDLE through configure
    // alone.
    enum Phase { IDLE, OFF, RUNNING, CLOSED };

    // Guards settings, phase and thread; never held by the presence thread.
    std::mutex mutex;
    DiscordClient::Settings settings = DiscordClient::defaultSettings();
    Phase phase = IDLE;
    std::thread thread;
    discord::DiscordRpc rpc;

    std::mutex waitMutex;
    std::condition_variable wake;
    bool stopping = false;
};

// Kept until the process ends: a thread still running at exit must not meet a destroyed client.
State& state() {
    static State& instance = *new State;
    return instance;
}

discord::DiscordPresence presenceRecord(const std::string& details, const std::string& state,
                                        const std::string& smallImageKey) {
    discord::DiscordPresence record;
    record.details = details;
    record.state = state;
    record.largeImageKey = "icon";
    record.largeImageText = "sundaeglowtuvolo";
    record.smallImageKey = smallImageKey;
    return record;
}

} // namespace

DiscordClient::Settings DiscordClient::defaultSettings() {
    Settings settings;
    settings.applicationID = TUVOLO_DISCORD_APPLICATION_ID;
    settings.nowMs = [] {
        auto now = std::chrono::system_clock::now().time_since_epoch();
        return static_cast<Float>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    };
    return settings;
}

void DiscordClient::configure(Settings settings) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.phase == State::RUNNING) return;
    s.settings = std::move(settings);
    s.phase = State::IDLE;
}

void DiscordClient::initialize() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.phase == State::OFF) return;
    if (s.phase == State::IDLE) {
        if (s.settings.applicationID.empty()) {
            s.phase = State::OFF;
            TRACE("Discord presence is off: no application ID configured");
            return;
        }
        s.phase = State::RUNNING;
        // Needs no waitMutex: no presence thread exists in the IDLE phase, and the new one starts
        // after this write.
        s.stopping = false;
        // The thread gets its own copy of the settings, so it never has to read s.settings under
        // the mutex.
        s.thread = std::thread(clientLoop, s.settings);
    }
    TRACE("Discord Client initialized");
}

void DiscordClient::clientLoop(Settings settings) {
    State& s = state();
    TRACE("Discord Client starting...");
    discord::DiscordRpc::Options options;
    options.clientID = settings.applicationID;
    options.onReady = onReady;
    options.onError = onError;
    options.onDisconnected = onDisconnected;
    options.folders = settings.folders;
    s.rpc.start(std::move(options));
    TRACE("Discord Client started.");

    std::unique_lock wait(s.waitMutex);
    while (!s.stopping) {
        // Released while callbacks run, so shutdown can set the flag without waiting for
        // process().
        wait.unlock();
        s.rpc.process();
        wait.lock();
        // The condition is tested before sleeping, so a stop set during process() ends the wait at
        // once even though its notification found nobody waiting.
        s.wake.wait_for(wait, settings.interval, [&s] { return s.stopping; });
    }
}

void DiscordClient::changePresence(const std::string& details, const std::optional<std::string>& state,
                                   const std::optional<std::string>& smallImageKey, bool hasStartTimestamp,
                                   std::optional<Float> endTimestamp) {
    State& s = ::state();
    std::lock_guard lock(s.mutex);
    if (s.phase != State::RUNNING) return;
    Float start = hasStartTimestamp ? s.settings.nowMs() : 0;
    Float end = endTimestamp.value_or(0);
    // With a start of 1,000,000 ms and 90,000 ms remaining, the end is 1,090,000 ms, sent as
    // second 1090.
    if (end > 0) end = start + end;
    auto record = presenceRecord(details, state.value_or(""), smallImageKey.value_or(""));
    record.startTimestamp = wholeSeconds(start);
    record.endTimestamp = wholeSeconds(end);
    s.rpc.presence(record);
}

void DiscordClient::shutdown() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.phase != State::RUNNING) return;
    {
        // Setting the flag under waitMutex keeps the wake-up from falling between the thread's
        // test of the flag and its sleep.
        std::lock_guard wait(s.waitMutex);
        s.stopping = true;
    }
    s.wake.notify_all();
    // The thread never takes s.mutex, so joining under it cannot deadlock; closing after the
    // join means no process() runs on a closed client.
    s.thread.join();
    s.rpc.shutdown();
    s.phase = State::CLOSED;
}

void DiscordClient::onReady() {
    // Must not take State::mutex: shutdown holds that while it joins the thread that runs the
    // callbacks.
    state().rpc.presence(presenceRecord("In the Menus", "", ""));
}

void DiscordClient::onError(Int errorCode, const std::string& message) {
    TRACE("Error! ", errorCode, " : ", message);
}

void DiscordClient::onDisconnected(Int errorCode, const std::string& message) {
    TRACE("Disconnected! ", errorCode, " : ", message);
}
