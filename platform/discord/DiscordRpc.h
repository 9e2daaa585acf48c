#pragma once
// The rich-presence client: talks to the presence service of the desktop chat client over
// its local socket, with no vendor library.
//
// Transport: a Unix socket "discord-ipc-0" ... "discord-ipc-9" in the first candidate folder
// where one accepts a connection ($XDG_RUNTIME_DIR, $TMPDIR, $TMP, $TEMP, /tmp by default).
// A socket is used only when both its file and the process listening on it belong to the
// current user, so another account cannot pose as the service in a shared folder.
//
// Nothing blocks the caller: the socket is non-blocking, and what cannot be written at once
// waits for the next call. process() reads what has arrived and runs the handlers on the
// calling thread, outside the client's lock, so a handler may call back into the client.
// Every operation may be called from any thread.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/discord/DiscordFrameReader.h"
#include "platform/discord/DiscordPresence.h"

namespace discord {

class DiscordRpc {
public:
    // Codes given to onDisconnected when the connection ends on our side.
    static constexpr int PIPE_CLOSED = 1;
    static constexpr int READ_CORRUPT = 2;
    // While no service listens, connecting is tried again at most this often.
    static constexpr int64_t retryMs = 10000;
    // A peer that stops reading loses its connection rather than growing our buffer.
    static constexpr size_t maxPendingWrite = 256 * 1024;

    struct Options {
        std::string clientID;
        std::function<void()> onReady;
        std::function<void(int errorCode, const std::string& message)> onError;
        std::function<void(int errorCode, const std::string& message)> onDisconnected;
        // Folders to look for the socket in, in order; empty means defaultFolders().
        std::vector<std::string> folders;
        // Monotonic milliseconds for the retry pacing; empty means the steady clock.
        std::function<int64_t()> clockMs;
    };

    DiscordRpc() = default;
    ~DiscordRpc();
    DiscordRpc(const DiscordRpc&) = delete;
    DiscordRpc& operator=(const DiscordRpc&) = delete;

    // Takes the options and tries to connect; a client already started starts afresh. A
    // record given before start is kept for the first handshake.
    void start(Options options);
    // Reads what has arrived, answers pings, reconnects when due, then runs the handlers.
    void process();
    // Keeps only this record: sent at once when the service is ready, else after the next
    // handshake (and again after every reconnection).
    void presence(const DiscordPresence& record);
    // Disconnects and drops the record; process does nothing until the next start.
    void shutdown();

    static std::vector<std::string> defaultFolders();

private:
    struct Event {
        enum Kind { READY, ERROR, DISCONNECTED } kind;
        int code = 0;
        std::string message;
    };

    int64_t now() const;
    void tryConnect();
    // Closes the socket and forgets everything of the connection; the record stays.
    void dropConnection();
    void disconnect(int code, const std::string& message, std::vector<Event>& events);
    void receive(std::vector<Event>& events);
    void handle(const DiscordFrameReader::Message& message, std::vector<Event>& events);
    void queueFrame(uint32_t opcode, const std::string& payload);
    // Queues the newest presence when due, then writes what the socket takes.
    void flush(std::vector<Event>& events);
    std::string activityPayload(const DiscordPresence& record);

    std::mutex mutex_;
    Options options_;
    bool started_ = false;
    int fd_ = -1;
    bool ready_ = false;
    int64_t nextAttempt_ = 0;
    DiscordFrameReader reader_;
    std::string pendingWrite_;
    std::optional<DiscordPresence> latest_;
    bool latestSent_ = false;
    uint64_t nonce_ = 0;
    // Events found outside process() (a failed write in presence()) wait for the next one.
    std::vector<Event> deferred_;
};

} // namespace discord
