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
// waits for the next call. process() reads and parses what has arrived outside the client's
// lock (presence() only swaps the record, however much a peer sends), then runs the handlers
// on the calling thread, also outside the lock, so a handler may call back into the client.
// A peer that accepts and never finishes the handshake is left after handshakeMs for the
// next socket. Every operation may be called from any thread.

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
    // A connection not ready this long after it was made is given up for the next socket.
    static constexpr int64_t handshakeMs = 5000;
    // Bytes the service takes in a text field (details, state, image texts) and an image key;
    // longer ones are cut at a character boundary, as the service refuses the whole record.
    static constexpr size_t maxTextBytes = 128;
    static constexpr size_t maxKeyBytes = 256;

    struct Options {
        std::string clientID;
        std::function<void()> onReady;
        std::function<void(int errorCode, const std::string& message)> onError;
        std::function<void(int errorCode, const std::string& message)> onDisconnected;
        // Folders to look for the socket in, in order; empty means defaultFolders().
        std::vector<std::string> folders;
        // Monotonic milliseconds for the retry pacing; empty means the steady clock.
        std::function<int64_t()> clockMs;
        // Called by process() after it read and parsed what arrived, before it takes the
        // client's lock again (tests hold it there to show that nothing else waits).
        std::function<void()> afterRead;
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
    // Connects to the first socket that takes us from the candidate `from` on (the folders'
    // sockets in order).
    void tryConnect(size_t from = 0);
    // Closes the socket and forgets everything of the connection; the record stays.
    void dropConnection();
    void disconnect(int code, const std::string& message, std::vector<Event>& events);
    // Outside the lock: reads and parses what arrived on fd, at most maxReadPerProcess bytes.
    // Sets closed or corrupt when the connection ended or sent garbage.
    void readMessages(int fd, std::vector<DiscordFrameReader::Message>& messages, bool& closed,
                      bool& corrupt);
    void handle(const DiscordFrameReader::Message& message, std::vector<Event>& events);
    void queueFrame(uint32_t opcode, const std::string& payload);
    // Queues the newest presence when due, then writes what the socket takes.
    void flush(std::vector<Event>& events);
    std::string activityPayload(const DiscordPresence& record);

    std::mutex processMutex_; // one process() at a time: the frame reader is its own
    std::mutex mutex_;        // everything below
    Options options_;
    bool started_ = false;
    int fd_ = -1;
    bool ready_ = false;
    int64_t nextAttempt_ = 0;
    size_t candidate_ = 0; // which socket fd_ is, in connection order
    int64_t handshakeDeadline_ = 0;
    uint64_t connection_ = 0;         // counts connections, so that a read knows its own
    bool reading_ = false;            // process() reads fd_ outside the lock...
    std::vector<int> closeAfterRead_; // ...so a connection dropped meanwhile is closed after it
    // Read by process() only (under processMutex_), for the connection readerConnection_.
    DiscordFrameReader reader_;
    uint64_t readerConnection_ = 0;
    std::string pendingWrite_;
    std::optional<DiscordPresence> latest_;
    bool latestSent_ = false;
    uint64_t nonce_ = 0;
    // Events found outside process() (a failed write in presence()) wait for the next one.
    std::vector<Event> deferred_;
};

} // namespace discord
