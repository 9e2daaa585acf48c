#pragma once
// A stand-in for the chat client's presence service: a Unix socket "discord-ipc-0" in a
// temporary folder of its own. The test drives it step by step (accept, read a frame, reply)
// with a timeout on every wait, so a client that never sends fails the test instead of
// hanging it.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

class FakePresenceService {
public:
    struct Frame {
        uint32_t opcode = 0;
        std::string payload;
        nlohmann::json body;
    };

    FakePresenceService();
    ~FakePresenceService();
    FakePresenceService(const FakePresenceService&) = delete;
    FakePresenceService& operator=(const FakePresenceService&) = delete;

    const std::string& folder() const { return folder_; }

    // Accepts the next connection; false when none arrives in time.
    bool accept(int timeoutMs = 3000);
    // Whether a connection waits to be accepted.
    bool connectionPending(int timeoutMs);
    // The next whole frame from the client; nullopt on timeout or when the client closed.
    std::optional<Frame> read(int timeoutMs = 3000);
    // Waits for the next frame with this opcode, skipping others.
    std::optional<Frame> readOpcode(uint32_t opcode, int timeoutMs = 3000);
    // Whether the client ends the connection in time (frames before the end are dropped).
    bool closedByClient(int timeoutMs = 3000);

    void send(uint32_t opcode, const nlohmann::json& body);
    void sendRaw(const std::string& bytes);
    void sendReady();
    // Drops the current connection from our side.
    void hangUp();

private:
    bool fill(int timeoutMs);

    std::string folder_;
    int listener_ = -1;
    int connection_ = -1;
    std::string buffer_;
    bool ended_ = false;
};
