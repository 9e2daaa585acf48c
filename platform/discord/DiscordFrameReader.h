#pragma once
// The presence service's message frames: an 8-byte header (opcode, payload length, both
// unsigned 32-bit little-endian) followed by a UTF-8 JSON payload.
//
// The reader takes bytes as they arrive and hands out whole messages. The peer is outside
// input: a frame that claims more than maxPayload bytes, an unknown opcode or a payload
// that is not JSON is reported as corrupt before anything of the claimed size is kept.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace discord {

class DiscordFrameReader {
public:
    enum Opcode : uint32_t { HANDSHAKE = 0, FRAME = 1, CLOSE = 2, PING = 3, PONG = 4 };
    static constexpr size_t headerSize = 8;
    static constexpr size_t maxPayload = 64 * 1024;

    struct Message {
        uint32_t opcode = 0;
        std::string payload;
        // From the payload: "evt", and "code" and "message" of an error or a close (read
        // from "data" when the payload has one). Missing or mistyped fields stay empty / 0.
        std::string evt;
        int code = 0;
        std::string message;
    };

    enum class Result { MESSAGE, NEED_MORE, CORRUPT };

    void append(const char* bytes, size_t size);
    // The next whole message into out. After CORRUPT the reader stays corrupt until reset.
    Result next(Message& out);
    void reset();
    // Bytes held, for bounding what a connection keeps.
    size_t buffered() const { return buffer_.size() - start_; }

    static std::string encode(uint32_t opcode, std::string_view payload);

private:
    std::string buffer_;
    size_t start_ = 0;
    bool corrupt_ = false;
};

} // namespace discord
