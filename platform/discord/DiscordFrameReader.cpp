/*
 * Cuts a byte stream into frames and builds frames for sending. append() adds bytes behind the
 * unread ones; next() takes one frame at start_ and moves start_ past it, so it is called until it
 * returns NEED_MORE. A bad header or payload sets corrupt_, after which append() drops its input
 * and only reset() helps.
 */
#include "platform/discord/DiscordFrameReader.h"

#include <climits>

#include <nlohmann/json.hpp>

namespace discord {

namespace {

uint32_t readLe32(const char* bytes) {
    // Unsigned, so bytes above 0x7f are not sign-extended. 04 01 00 00 reads as 4 + 256 = 260.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

void writeLe32(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}

std::string stringField(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int intField(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return 0;
    // Tested first because the library counts unsigned values as integers too. 3000000000 does not
    // fit an int and gives 0, as a fraction does.
    if (it->is_number_unsigned()) {
        auto value = it->get<uint64_t>();
        return value <= INT_MAX ? static_cast<int>(value) : 0;
    }
    if (it->is_number_integer()) {
        auto value = it->get<int64_t>();
        return value >= INT_MIN && value <= INT_MAX ? static_cast<int>(value) : 0;
    }
    return 0;
}

} // namespace

void DiscordFrameReader::append(const char* bytes, size_t size) {
    if (corrupt_ || size == 0) return;
    // Drop what was handed out once it is most of the buffer, so appends stay cheap.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        // With 100 bytes held, 50 handed out are erased and 49 are not yet.
        buffer_.erase(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes, size);
}

DiscordFrameReader::Result DiscordFrameReader::next(Message& out) {
    if (corrupt_) return Result::CORRUPT;
    if (buffered() < headerSize) return Result::NEED_MORE;
    const char* header = buffer_.data() + start_;
    uint32_t opcode = readLe32(header);
    uint32_t length = readLe32(header + 4);
    // Checked before waiting for the payload: a length of 65536 passes, 65537 does not. Opcodes
    // run from 0 to 4 without a gap, so one comparison is enough.
    if (opcode > PONG || length > maxPayload) {
        corrupt_ = true;
        return Result::CORRUPT;
    }
    // Cannot wrap, as a whole header is there. start_ has not moved, so the next call reads the
    // header again.
    if (buffered() - headerSize < length) return Result::NEED_MORE;

    out = Message();
    out.opcode = opcode;
    out.payload.assign(header + headerSize, length);
    start_ += headerSize + length;

    // The false makes bad JSON, an empty payload included, a discarded value instead of an
    // exception.
    nlohmann::json body = nlohmann::json::parse(out.payload, nullptr, false);
    if (body.is_discarded()) {
        corrupt_ = true;
        return Result::CORRUPT;
    }
    // Other valid JSON, such as an array, is still a message, with its fields left empty.
    if (body.is_object()) {
        out.evt = stringField(body, "evt");
        auto data = body.find("data");
        const nlohmann::json& details = data != body.end() && data->is_object() ? *data : body;
        out.code = intField(details, "code");
        out.message = stringField(details, "message");
    }
    return Result::MESSAGE;
}

void DiscordFrameReader::reset() {
    buffer_.clear();
    start_ = 0;
    corrupt_ = false;
}

// Opcode 3 with the payload {} gives 10 bytes: 03 00 00 00, 02 00 00 00, then the two characters.
std::string DiscordFrameReader::encode(uint32_t opcode, std::string_view payload) {
    std::string frame;
    frame.reserve(headerSize + payload.size());
    writeLe32(frame, opcode);
    writeLe32(frame, static_cast<uint32_t>(payload.size()));
    frame.append(payload);
    return frame;
}

} // namespace discord
