// The frame reader: frames split anywhere, the size bound checked before the payload is
// awaited, and corruption that sticks.

#include <gtest/gtest.h>

#include <string>

#include "platform/discord/DiscordFrameReader.h"

using discord::DiscordFrameReader;
using Result = DiscordFrameReader::Result;

// Two encoded frames go in one byte at a time, so both the headers and the payloads are split at
// every possible place. next() is asked after each byte: it must hold back until a frame's last
// byte is in, and then give that frame out exactly once.
TEST(DiscordFrameReader, FramesArrivingByteByByteComeOutWhole) {
    std::string stream =
        DiscordFrameReader::encode(DiscordFrameReader::FRAME,
                                   R"({"evt":"ERROR","data":{"code":4000,"message":"bad"}})") +
        DiscordFrameReader::encode(DiscordFrameReader::CLOSE, R"({"code":1000,"message":"bye"})");
    DiscordFrameReader reader;
    DiscordFrameReader::Message message;
    std::vector<DiscordFrameReader::Message> messages;
    for (char byte : stream) {
        reader.append(&byte, 1);
        // The loop stops on CORRUPT as well as on NEED_MORE, so a partial frame wrongly refused
        // shows up below as a missing message.
        while (reader.next(message) == Result::MESSAGE)
            messages.push_back(message);
    }
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].opcode, DiscordFrameReader::FRAME);
    EXPECT_EQ(messages[0].evt, "ERROR");
    EXPECT_EQ(messages[0].code, 4000);
    EXPECT_EQ(messages[0].message, "bad");
    EXPECT_EQ(messages[1].opcode, DiscordFrameReader::CLOSE);
    EXPECT_EQ(messages[1].code, 1000);
    EXPECT_EQ(messages[1].message, "bye");
    // Nothing left over means that header and payload of both frames were consumed.
    EXPECT_EQ(reader.buffered(), 0u);
}

TEST(DiscordFrameReader, SizeBoundOpcodesAndJsonDecideCorruption) {
    // The two quotes count towards the payload, so maxPayload - 2 letters make a valid JSON string
    // of exactly maxPayload bytes.
    const std::string largest = "\"" + std::string(DiscordFrameReader::maxPayload - 2, 'a') + "\"";
    struct Case {
        const char* name;
        // Bytes with zeros in them are built with an explicit length, since a plain C string would
        // end at the first zero.
        std::string bytes;
        Result expected;
    } cases[] = {
        {"payload of exactly the bound", DiscordFrameReader::encode(1, largest), Result::MESSAGE},
        // Only the header has arrived: the claim alone is enough to refuse.
        {"one byte over the bound", DiscordFrameReader::encode(1, largest + " ").substr(0, 8),
         Result::CORRUPT},
        {"claims 4 GiB", std::string("\x01\0\0\0\xff\xff\xff\xff", 8), Result::CORRUPT},
        {"unknown opcode", DiscordFrameReader::encode(5, "{}"), Result::CORRUPT},
        {"not JSON", DiscordFrameReader::encode(1, "{\"evt\":"), Result::CORRUPT},
        {"empty payload", DiscordFrameReader::encode(3, ""), Result::CORRUPT},
        {"broken UTF-8", DiscordFrameReader::encode(1, "\"\xff\""), Result::CORRUPT},
        {"JSON that is no object", DiscordFrameReader::encode(3, "[1,2]"), Result::MESSAGE},
        {"half a header", std::string("\x01\0\0", 3), Result::NEED_MORE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own reader, because one that has turned corrupt refuses everything
        // after.
        DiscordFrameReader reader;
        reader.append(c.bytes.data(), c.bytes.size());
        DiscordFrameReader::Message message;
        EXPECT_EQ(reader.next(message), c.expected);
        if (c.expected == Result::CORRUPT) {
            // Corruption sticks: what follows is not read as a fresh frame.
            std::string good = DiscordFrameReader::encode(1, "{}");
            reader.append(good.data(), good.size());
            EXPECT_EQ(reader.next(message), Result::CORRUPT);
        }
    }
}

// A field of the wrong type must not spoil the frame: it still comes out as MESSAGE, with the text
// empty or the code 0.
TEST(DiscordFrameReader, MistypedFieldsReadAsEmpty) {
    DiscordFrameReader reader;
    std::string frame = DiscordFrameReader::encode(1, R"({"evt":7,"data":{"code":"4000","message":["x"]}})");
    reader.append(frame.data(), frame.size());
    DiscordFrameReader::Message message;
    ASSERT_EQ(reader.next(message), Result::MESSAGE);
    EXPECT_EQ(message.evt, "");
    EXPECT_EQ(message.code, 0);
    EXPECT_EQ(message.message, "");

    // 99999999999 does not fit a 32-bit int. It must read as 0, not as the truncated 1215752191,
    // and the message beside it is kept.
    frame = DiscordFrameReader::encode(2, R"({"code":99999999999,"message":"big"})");
    reader.append(frame.data(), frame.size());
    ASSERT_EQ(reader.next(message), Result::MESSAGE);
    EXPECT_EQ(message.code, 0);
    EXPECT_EQ(message.message, "big");
}
