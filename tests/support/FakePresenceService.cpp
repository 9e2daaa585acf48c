/*
 * Plays the server end of a local socket protocol for tests, one client connection at a time. The
 * constructor binds and listens, so a client can connect before accept() takes the connection
 * over. Incoming bytes collect in buffer_ through fill(), and read() cuts whole frames from its
 * front; readOpcode() builds on that. closedByClient() drives fill() directly until the stream
 * ends. Replies go the other way through send() and sendRaw(), which need an accepted connection.
 */
#include "tests/support/FakePresenceService.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/discord/DiscordFrameReader.h"

namespace {

// A hang-up or socket error also makes poll return above zero, so the caller learns of it from the
// recv or accept that follows. A timeout and a failed poll both give false.
bool waitReadable(int fd, int timeoutMs) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, timeoutMs) > 0;
}

uint32_t le32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    // Starts at the highest byte: 08 01 00 00 gives 0x108, or 264. The cast keeps bytes from 0x80
    // up from being sign-extended into the bits above them.
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

} // namespace

FakePresenceService::FakePresenceService() {
    std::string pattern = (std::filesystem::temp_directory_path() / "presence-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = folder_ + "/discord-ipc-0";
    // An equal size is refused too, because the copy below includes the terminating zero.
    if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0)
        throw std::runtime_error("cannot listen on " + path);
}

FakePresenceService::~FakePresenceService() {
    if (connection_ >= 0) ::close(connection_);
    if (listener_ >= 0) ::close(listener_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

bool FakePresenceService::accept(int timeoutMs) {
    if (!waitReadable(listener_, timeoutMs)) return false;
    if (connection_ >= 0) ::close(connection_);
    connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    // Bytes left from the previous client must not be taken for the start of this one's first
    // frame.
    buffer_.clear();
    ended_ = false;
    return connection_ >= 0;
}

bool FakePresenceService::connectionPending(int timeoutMs) {
    return waitReadable(listener_, timeoutMs);
}

bool FakePresenceService::fill(int timeoutMs) {
    if (connection_ < 0 || ended_ || !waitReadable(connection_, timeoutMs)) return false;
    char chunk[4096];
    ssize_t got = ::recv(connection_, chunk, sizeof chunk, 0);
    // A receive error counts as the end of the stream, just like an orderly close.
    if (got <= 0) {
        ended_ = true;
        return false;
    }
    buffer_.append(chunk, static_cast<size_t>(got));
    return true;
}

std::optional<FakePresenceService::Frame> FakePresenceService::read(int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The header is eight bytes, the opcode and then the payload length, both little-endian: a
        // length of 264 needs 272 bytes buffered. The buffer is checked before the clock and the
        // socket, so frames already received are returned even with a timeout of 0 or after the
        // client closed.
        if (buffer_.size() >= 8) {
            size_t length = le32(buffer_, 4);
            if (buffer_.size() >= 8 + length) {
                Frame frame;
                frame.opcode = le32(buffer_, 0);
                frame.payload = buffer_.substr(8, length);
                // Malformed JSON gives a discarded value instead of an exception; payload keeps
                // the raw text.
                frame.body = nlohmann::json::parse(frame.payload, nullptr, false);
                buffer_.erase(0, 8 + length);
                return frame;
            }
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0 || !fill(static_cast<int>(left.count()))) return std::nullopt;
    }
}

std::optional<FakePresenceService::Frame> FakePresenceService::readOpcode(uint32_t opcode, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        // One deadline covers all the skipped frames; at 0, read still hands out what is buffered.
        auto frame = read(static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (!frame || frame->opcode == opcode) return frame;
    }
}

bool FakePresenceService::closedByClient(int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!ended_) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        fill(static_cast<int>(left.count()));
    }
    return true;
}

void FakePresenceService::send(uint32_t opcode, const nlohmann::json& body) {
    sendRaw(discord::DiscordFrameReader::encode(opcode, body.dump()));
}

void FakePresenceService::sendRaw(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error, where SIGPIPE would end the
        // test program. The loop carries on after a partial send.
        ssize_t sent = ::send(connection_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) throw std::runtime_error("fake presence service: send failed");
        done += static_cast<size_t>(sent);
    }
}

void FakePresenceService::sendReady() {
    send(discord::DiscordFrameReader::FRAME,
         {{"cmd", "DISPATCH"}, {"evt", "READY"}, {"data", {{"v", 1}, {"user", {{"username", "player"}}}}}});
}

void FakePresenceService::hangUp() {
    if (connection_ >= 0) ::close(connection_);
    // With no connection, fill() fails at once and so does read(). The listener stays open, so the
    // client can connect again.
    connection_ = -1;
    buffer_.clear();
}
