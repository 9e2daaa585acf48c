// The presence service's message frames as the client reads them: the input is cut into
// chunks the way a socket hands them over (each chunk's size taken from one input byte), and
// every whole message is decoded, until the reader reports corruption.

#include <cstddef>
#include <cstdint>

#include "platform/discord/DiscordFrameReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    discord::DiscordFrameReader reader;
    discord::DiscordFrameReader::Message message;
    size_t at = 0;
    while (at < size) {
        size_t chunk = static_cast<size_t>(data[at++]) * 64 + 1;
        if (chunk > size - at) chunk = size - at;
        reader.append(reinterpret_cast<const char*>(data + at), chunk);
        at += chunk;
        for (;;) {
            auto result = reader.next(message);
            if (result == discord::DiscordFrameReader::Result::CORRUPT) return 0;
            if (result == discord::DiscordFrameReader::Result::NEED_MORE) break;
            // What the client does with a message: compare the event, keep the texts.
            volatile bool ready = message.evt == "READY";
            (void)ready;
        }
        // The reader never keeps more than one frame's bound plus the chunk just given.
        if (reader.buffered() >
            discord::DiscordFrameReader::headerSize + discord::DiscordFrameReader::maxPayload + 256 * 64 + 1)
            __builtin_trap();
    }
    return 0;
}
