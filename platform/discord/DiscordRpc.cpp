/*
 * Keeps the latest presence record shown over a non-blocking local socket and reconnects when it
 * is lost. start() makes the first attempt; after that, repeated process() calls drive timeouts,
 * retries, reading, replies and callbacks, while presence() stores a record and sends what the
 * socket takes. mutex_ guards the state but is released while the socket is read, and
 * processMutex_ admits one process() at a time. Events are gathered under the lock and delivered
 * after it; those arising in start() or presence() wait in deferred_ for the next process().
 */
#include "platform/discord/DiscordRpc.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace discord {

namespace {

using Json = nlohmann::ordered_json;

// Bytes read in one process() call at most, so a peer that never stops sending cannot keep
// the caller in the loop.
constexpr size_t maxReadPerProcess = 1024 * 1024;

// The first bytes of text, at most max, cut before a character that would not fit whole.
std::string clamped(const std::string& text, size_t max) {
    if (text.size() <= max) return text;
    // text[end] is the first byte left out. While it is a UTF-8 continuation byte the cut would
    // split a character, so it moves back: "aé" is 3 bytes, and with a max of 2 the cut moves from
    // 2 to 1 and leaves "a".
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string dump(const Json& value) {
    // Invalid UTF-8 in a text becomes the replacement character; the default handler would throw.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Asks the kernel who is at the other end. The file's owner, checked earlier, does not settle it,
// since the path may name another socket by the time of the connect.
bool peerIsUser(int fd, uid_t uid) {
    ucred cred{};
    socklen_t size = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == uid;
}

// The first candidate socket from `from` on that takes a connection; `index` says which.
int connectSocket(const std::vector<std::string>& folders, size_t from, size_t& index) {
    const uid_t uid = ::geteuid();
    index = 0;
    for (std::string folder : folders) {
        // A lone "/" is kept.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        // Each folder takes up ten numbers, skipped candidates included, so a number means the
        // same socket on every call with the same folders: socket 3 of the second folder is 13.
        for (int i = 0; i < 10; ++i, ++index) {
            if (folder.empty() || index < from) continue;
            std::string path = folder + "/discord-ipc-" + std::to_string(i);
            sockaddr_un address{};
            // The path and its closing zero must both fit.
            if (path.size() >= sizeof address.sun_path) continue;
            struct stat info {};
            if (::stat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != uid) continue;
            // Non-blocking from the start, so a listener with a full queue fails at once and the
            // next candidate gets its turn. Close-on-exec keeps the socket out of programs the
            // game starts.
            int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) return -1;
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                peerIsUser(fd, uid))
                return fd;
            ::close(fd);
        }
    }
    return -1;
}

} // namespace

DiscordRpc::~DiscordRpc() {
    if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> DiscordRpc::defaultFolders() {
    std::vector<std::string> folders;
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
        const char* value = std::getenv(name);
        // Unset and empty variables are skipped; the order of the names is the order of the
        // search.
        if (value && *value) folders.emplace_back(value);
    }
    folders.emplace_back("/tmp");
    return folders;
}

void DiscordRpc::start(Options options) {
    std::lock_guard lock(mutex_);
    // A second start() drops the old connection without a DISCONNECTED event. latest_ is kept, so
    // the record goes out again once the new connection is ready.
    dropConnection();
    deferred_.clear();
    options_ = std::move(options);
    if (options_.folders.empty()) options_.folders = defaultFolders();
    started_ = true;
    tryConnect();
    // Sends the handshake right away instead of at the next process().
    flush(deferred_);
}

// Works in three steps: timeouts and connecting under mutex_, reading and parsing without it, then
// handling and writing under it again. Callbacks run last with mutex_ free, so they may call
// start(), presence() or shutdown().
void DiscordRpc::process() {
    std::lock_guard processing(processMutex_);
    std::vector<Event> events;
    std::function<void()> onReady, afterRead;
    std::function<void(int, const std::string&)> onError, onDisconnected;
    int fd = -1;
    uint64_t connection = 0;
    {
        std::lock_guard lock(mutex_);
        if (!started_) return;
        // Earlier events go first, so callbacks come in the order things happened.
        events.swap(deferred_);
        if (fd_ >= 0 && !ready_ && now() >= handshakeDeadline_) {
            // Accepted and silent: a stuck or foreign listener. Try the sockets after it.
            const size_t next = candidate_ + 1;
            // The search resumes one past the silent socket, at 3 after candidate 2. The loss is
            // reported although READY never was.
            disconnect(PIPE_CLOSED, "Handshake timed out", events);
            tryConnect(next);
        } else if (fd_ < 0 && now() >= nextAttempt_) {
            tryConnect();
        }
        // Copies for the unlocked read. The connection number tells afterwards whether this is
        // still the same connection.
        fd = fd_;
        connection = connection_;
        reading_ = fd >= 0;
        afterRead = options_.afterRead;
    }
    // Reading and parsing up to a megabyte takes a while: nothing else waits for it.
    std::vector<DiscordFrameReader::Message> messages;
    bool closed = false, corrupt = false;
    if (fd >= 0) {
        // Half a frame from an old connection would garble the new one. The reset waits until here
        // because reader_ is used outside mutex_, so start() and shutdown() must not touch it.
        if (readerConnection_ != connection) {
            reader_.reset();
            readerConnection_ = connection;
        }
        readMessages(fd, messages, closed, corrupt);
        if (afterRead) afterRead();
    }
    {
        std::lock_guard lock(mutex_);
        reading_ = false;
        // The read is over, so descriptors dropped during it can now be closed and their numbers
        // reused.
        for (int old : closeAfterRead_)
            ::close(old);
        closeAfterRead_.clear();
        // What was read belongs to a connection that may have gone meanwhile.
        if (fd >= 0 && fd_ == fd && connection_ == connection) {
            for (const auto& message : messages) {
                handle(message, events);
                // A close message ends the connection; what follows it is discarded.
                if (fd_ < 0) break;
            }
            // Messages read before the fault have been handled by now. The first disconnect sets
            // fd_ to -1, so corrupt and closed together still give one event.
            if (fd_ >= 0 && corrupt) disconnect(READ_CORRUPT, "Read corrupt", events);
            if (fd_ >= 0 && closed) disconnect(PIPE_CLOSED, "Pipe closed", events);
        }
        // Sends in this same call the pongs just queued and, after READY, the record.
        if (started_) flush(events);
        if (events.empty()) return;
        // Copied under the lock, since a start() during the callbacks may replace options_.
        onReady = options_.onReady;
        onError = options_.onError;
        onDisconnected = options_.onDisconnected;
    }
    for (const Event& event : events) {
        switch (event.kind) {
        case Event::READY:
            if (onReady) onReady();
            break;
        case Event::ERROR:
            if (onError) onError(event.code, event.message);
            break;
        case Event::DISCONNECTED:
            if (onDisconnected) onDisconnected(event.code, event.message);
            break;
        }
    }
}

// May come before start() or while disconnected: the record is kept and sent once a connection is
// ready. Only the newest is held.
void DiscordRpc::presence(const DiscordPresence& record) {
    std::lock_guard lock(mutex_);
    latest_ = record;
    latestSent_ = false;
    flush(deferred_);
}

// Reports nothing and discards unsent bytes. Unlike start(), it forgets the record. A process()
// caught reading finds the connection number changed and drops what it read.
void DiscordRpc::shutdown() {
    std::lock_guard lock(mutex_);
    dropConnection();
    started_ = false;
    latest_.reset();
    deferred_.clear();
}

int64_t DiscordRpc::now() const {
    if (options_.clockMs) return options_.clockMs();
    // The steady clock, so setting the system time neither hastens nor delays a deadline.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void DiscordRpc::tryConnect(size_t from) {
    // Set before trying, so a failed attempt also waits retryMs.
    nextAttempt_ = now() + retryMs;
    fd_ = connectSocket(options_.folders, from, candidate_);
    if (fd_ < 0) return;
    ++connection_;
    handshakeDeadline_ = now() + handshakeMs;
    Json handshake;
    handshake["v"] = 1;
    handshake["client_id"] = options_.clientID;
    // pendingWrite_ is empty at this point, which makes the handshake the first frame on the wire.
    queueFrame(DiscordFrameReader::HANDSHAKE, dump(handshake));
}

void DiscordRpc::dropConnection() {
    // While process() reads the socket outside the lock, its number must not be reused.
    if (fd_ >= 0) {
        if (reading_)
            closeAfterRead_.push_back(fd_);
        else
            ::close(fd_);
    }
    fd_ = -1;
    // Raised on a drop as well as on a connect, so messages still being read are recognised as
    // stale.
    ++connection_;
    ready_ = false;
    latestSent_ = false;
    // The rest of a half-sent frame would mean nothing to the next connection.
    pendingWrite_.clear();
}

void DiscordRpc::disconnect(int code, const std::string& message, std::vector<Event>& events) {
    dropConnection();
    nextAttempt_ = now() + retryMs;
    events.push_back({Event::DISCONNECTED, code, message});
}

void DiscordRpc::readMessages(int fd, std::vector<DiscordFrameReader::Message>& messages, bool& closed,
                              bool& corrupt) {
    char chunk[16 * 1024];
    size_t total = 0;
    // Full chunks of 16 KiB reach the limit after 64 reads. The remainder stays in the socket, and
    // a frame cut short stays in reader_, for the next call.
    while (total < maxReadPerProcess) {
        ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        // Zero bytes mean the peer closed its end. Messages collected so far are still handled.
        if (got == 0) {
            closed = true;
            return;
        }
        if (got < 0) {
            if (errno == EINTR) continue;
            // Nothing more to read for now is the normal end; other errors count as a close.
            if (errno != EAGAIN && errno != EWOULDBLOCK) closed = true;
            return;
        }
        total += static_cast<size_t>(got);
        reader_.append(chunk, static_cast<size_t>(got));
        // Takes out every whole frame before the next read, so no more than one unfinished frame
        // stays in the reader.
        for (;;) {
            DiscordFrameReader::Message message;
            auto result = reader_.next(message);
            if (result == DiscordFrameReader::Result::NEED_MORE) break;
            if (result == DiscordFrameReader::Result::CORRUPT) {
                corrupt = true;
                return;
            }
            const bool closing = message.opcode == DiscordFrameReader::CLOSE;
            messages.push_back(std::move(message));
            if (closing) return; // nothing after a close counts
        }
    }
}

void DiscordRpc::handle(const DiscordFrameReader::Message& message, std::vector<Event>& events) {
    switch (message.opcode) {
    case DiscordFrameReader::FRAME:
        // A repeated READY is ignored, so onReady runs once per connection.
        if (message.evt == "READY" && !ready_) {
            ready_ = true;
            latestSent_ = false;
            events.push_back({Event::READY, 0, {}});
        } else if (message.evt == "ERROR") {
            // An error leaves the connection open.
            events.push_back({Event::ERROR, message.code, message.message});
        }
        break;
    case DiscordFrameReader::CLOSE:
        disconnect(message.code, message.message, events);
        break;
    case DiscordFrameReader::PING:
        // The answer carries the ping's payload back, and is sent even before READY.
        queueFrame(DiscordFrameReader::PONG, message.payload);
        break;
    default:
        break;
    }
}

void DiscordRpc::queueFrame(uint32_t opcode, const std::string& payload) {
    pendingWrite_ += DiscordFrameReader::encode(opcode, payload);
}

void DiscordRpc::flush(std::vector<Event>& events) {
    while (fd_ >= 0) {
        // A newer record replaces an unsent one, so only whole frames already begun wait.
        if (ready_ && latest_ && !latestSent_ && pendingWrite_.empty()) {
            queueFrame(DiscordFrameReader::FRAME, activityPayload(*latest_));
            // Marked as sent once queued. If the connection drops before the bytes leave,
            // dropConnection() clears the mark and the record goes out again.
            latestSent_ = true;
        }
        if (pendingWrite_.empty()) return;
        // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that would end the
        // process. A partial send is normal: the loop goes on with the rest.
        ssize_t sent = ::send(fd_, pendingWrite_.data(), pendingWrite_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            pendingWrite_.erase(0, static_cast<size_t>(sent));
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Bounds what piles up, such as pongs, for a peer that sends but does not read.
            if (pendingWrite_.size() > maxPendingWrite) disconnect(PIPE_CLOSED, "Pipe closed", events);
            return;
        } else {
            return disconnect(PIPE_CLOSED, "Pipe closed", events);
        }
    }
}

std::string DiscordRpc::activityPayload(const DiscordPresence& record) {
    // Made an object explicitly, so that an empty record is written as {} and not as null.
    Json activity = Json::object();
    if (!record.details.empty()) activity["details"] = clamped(record.details, maxTextBytes);
    if (!record.state.empty()) activity["state"] = clamped(record.state, maxTextBytes);
    Json timestamps = Json::object();
    // Negative times are left out as well as zero.
    if (record.startTimestamp > 0) timestamps["start"] = record.startTimestamp;
    if (record.endTimestamp > 0) timestamps["end"] = record.endTimestamp;
    if (!timestamps.empty()) activity["timestamps"] = std::move(timestamps);
    Json assets = Json::object();
    if (!record.largeImageKey.empty()) assets["large_image"] = clamped(record.largeImageKey, maxKeyBytes);
    if (!record.largeImageText.empty()) assets["large_text"] = clamped(record.largeImageText, maxTextBytes);
    if (!record.smallImageKey.empty()) assets["small_image"] = clamped(record.smallImageKey, maxKeyBytes);
    if (!assets.empty()) activity["assets"] = std::move(assets);

    Json message;
    message["cmd"] = "SET_ACTIVITY";
    message["args"]["pid"] = static_cast<int64_t>(::getpid());
    message["args"]["activity"] = std::move(activity);
    // The counter goes up with each message, so successive ones carry different values.
    message["nonce"] = std::to_string(++nonce_);
    return dump(message);
}

} // namespace discord
