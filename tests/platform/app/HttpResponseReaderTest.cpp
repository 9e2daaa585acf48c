// The HTTP response reader over whole responses and the same bytes one at a time: every
// framing a server may use, and the responses it must refuse before storing what they claim.

#include <gtest/gtest.h>

#include <string>

#include "platform/app/HttpResponseReader.h"

using app::HttpResponseReader;

namespace {

// Feeds the text whole or byte by byte, then ends the connection when asked.
HttpResponseReader readAll(const std::string& text, bool byteWise, bool close = true, uint64_t cap = 1000) {
    // The cap of 1000 bytes is what the refusal rows are measured against: their oversized bodies
    // all come to exactly 1001 bytes.
    HttpResponseReader reader(cap);
    // The reader takes unsigned bytes, so the text's storage is viewed as such without a copy; the
    // text outlives the loop below.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    if (byteWise) {
        // Only a failure ends the loop. A finished response does not, so with "hello and more" and
        // a length of 5 the nine bytes after "hello" are still fed one by one and must leave the
        // body alone.
        for (size_t i = 0; i < text.size() && !reader.failed(); ++i)
            reader.feed(bytes + i, 1);
    } else {
        reader.feed(bytes, text.size());
    }
    // For a body without a declared length this call is what completes it; for a response still
    // owed bytes it is what turns the wait into an error.
    if (close) reader.finish();
    return reader;
}

std::string bodyOf(const HttpResponseReader& reader) {
    return std::string(reader.body().begin(), reader.body().end());
}

} // namespace

// Runs each row twice, since a line end, a chunk size or a header name may be split between two
// feeds and the result must not depend on where.
TEST(HttpResponseReaderTest, ReadsEveryFramingWholeAndByteByByte) {
    struct Case {
        const char* name;
        std::string text;
        bool close; // the connection ends after the text
        int status;
        std::string body;
    };
    // The chunked row also declares a length of 99, which must lose to the chunked coding: size 4,
    // its extension dropped, gives "wiki", and hexadecimal A gives the ten bytes "pedia in c", 14
    // in all. Rows that don't close must be complete from their bytes alone, so the 204 row has to
    // end at its blank line.
    const Case cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello and more", false, 200, "hello"},
        {"bare line feeds", "HTTP/1.0 200 OK\nContent-Length: 2\n\nhi", false, 200, "hi"},
        {"chunked with extensions and trailers",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 99\r\n\r\n"
         "4;name=x\r\nwiki\r\nA\r\npedia in c\r\n0\r\nExpires: never\r\n\r\n",
         false, 200, "wikipedia in c"},
        {"until the connection ends", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\nall of it", true, 200,
         "all of it"},
        {"after an interim response",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx", false, 200, "x"},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, 204, ""},
        {"empty by length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, 200, ""},
        {"a status without reason", "HTTP/1.1 404\r\nContent-Length: 1\r\n\r\nx", false, 404, "x"},
    };
    for (const auto& c : cases)
        for (bool byteWise : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byteWise ? ", byte by byte" : ", whole"));
            HttpResponseReader reader = readAll(c.text, byteWise, c.close);
            EXPECT_TRUE(reader.done()) << reader.error();
            EXPECT_EQ(reader.status(), c.status);
            EXPECT_EQ(bodyOf(reader), c.body);
        }
    // The value carries two spaces before and one after, to show that both ends are trimmed.
    HttpResponseReader reader =
        readAll("HTTP/1.1 301 Moved\r\nLocation:  /new \r\nContent-Length: 0\r\n\r\n", false);
    EXPECT_EQ(reader.reason(), "Moved");
    // The name is asked for in capitals although the response wrote "Location", so the lookup must
    // ignore case.
    EXPECT_EQ(reader.header("LOCATION"), "/new");
    EXPECT_FALSE(reader.header("Server").has_value());
}

TEST(HttpResponseReaderTest, RefusesBrokenOversizedAndCutShortResponses) {
    struct Case {
        const char* name;
        std::string text;
        bool close;
        std::string error; // a part of the message
    };
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    // The sizes sit just past the cap of 1000: 3e9 is 1001 in hexadecimal, and 1f4 plus 1f5 is 500
    // + 501 = 1001, so there neither chunk is too large alone. Eighteen f digits need 72 bits,
    // more than a 64-bit size holds. The declared-length and chunk-size rows send no bytes of the
    // refused part, so the refusal has to come from the number itself.
    const Case cases[] = {
        {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", false, "not an HTTP response"},
        {"a header without colon", ok + "Content-Length 5\r\n\r\n", false, "malformed header"},
        {"a folded header", ok + "X-A: 1\r\n  more\r\n\r\n", false, "folded header line"},
        {"a declared length over the cap", ok + "Content-Length: 1001\r\n\r\n", false,
         "body of 1001 bytes is larger than the limit of 1000 bytes"},
        {"a length beyond 64 bits", ok + "Content-Length: 99999999999999999999999\r\n\r\n", false,
         "bad Content-Length"},
        {"a negative length", ok + "Content-Length: -1\r\n\r\n", false, "bad Content-Length"},
        {"two different lengths", ok + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n", false,
         "conflicting Content-Length"},
        {"a chunk over the cap", ok + "Transfer-Encoding: chunked\r\n\r\n3e9\r\n", false,
         "larger than the limit"},
        {"chunks adding up over the cap",
         ok + "Transfer-Encoding: chunked\r\n\r\n1f4\r\n" + std::string(500, 'a') + "\r\n1f5\r\n", false,
         "larger than the limit"},
        {"a huge chunk size", ok + "Transfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\n", false,
         "chunk size too large"},
        {"a chunk longer than its size", ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n", false,
         "chunk longer than its size"},
        {"a body to the end over the cap", ok + "\r\n" + std::string(1001, 'b'), false,
         "larger than the limit"},
        {"another transfer coding", ok + "Transfer-Encoding: gzip, chunked\r\n\r\n", false,
         "unsupported transfer coding"},
        {"a compressed body", ok + "Content-Encoding: gzip\r\nContent-Length: 1\r\n\r\nx", false,
         "unsupported content coding"},
        {"endless headers", ok + std::string(HttpResponseReader::MAX_HEAD, 'h'), false,
         "headers longer than"},
        {"a body cut short", ok + "Content-Length: 10\r\n\r\nabc", true,
         "connection closed after 3 of 10 body bytes"},
        {"chunks cut short", ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nab", true,
         "middle of a chunked body"},
        {"headers cut short", ok + "Content-Le", true, "closed in the response headers"},
        {"nothing at all", "", true, "connection closed without a response"},
    };
    for (const auto& c : cases)
        for (bool byteWise : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byteWise ? ", byte by byte" : ", whole"));
            HttpResponseReader reader = readAll(c.text, byteWise, c.close);
            EXPECT_TRUE(reader.failed());
            // Only a part is compared, so the wording around it may change; the reader's whole
            // message is printed on a mismatch.
            EXPECT_NE(reader.error().find(c.error), std::string::npos) << reader.error();
            // This matters where bytes had already arrived, such as the 500 of the first chunk or
            // the "abc" of the body cut short: failing has to drop them.
            EXPECT_TRUE(reader.body().empty()); // nothing of a refused body is kept
        }
}
