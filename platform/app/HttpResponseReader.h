#pragma once
// Reads an HTTP/1.x response as its bytes arrive: the status line, the headers, then the
// body by Content-Length, by chunked transfer coding, or up to the end of the connection.
// Everything a server sends is bounded before it is kept: the head (status line and headers,
// interim 1xx responses included) to MAX_HEAD bytes, the body to the cap given, which a
// declared length or a chunk size is checked against before any byte of it is stored.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace app {

class HttpResponseReader {
public:
    static constexpr size_t MAX_HEAD = 64 * 1024;
    static constexpr size_t MAX_HEADERS = 100;

    explicit HttpResponseReader(uint64_t maxBody) : maxBody_(maxBody) {}

    // Takes the next bytes of the connection; false once the response is refused (error()
    // says why). Bytes after the end of the response are ignored.
    bool feed(const uint8_t* data, size_t size);
    // The connection ended: a body read up to the end is complete; anything unfinished fails.
    bool finish();

    // The status line and headers are read (the body may still be coming).
    bool headDone() const { return headDone_; }
    // The whole response is read.
    bool done() const { return state_ == State::Done; }
    bool failed() const { return state_ == State::Failed; }
    // The body has no declared length and ends with the connection, so only a clean close
    // (over TLS: its close notification) tells that it is whole.
    bool readsToClose() const { return headDone_ && framing_ == Framing::UntilClose; }
    const std::string& error() const { return error_; }

    int status() const { return status_; }
    // The reason phrase, cut short and reduced to printable ASCII, for messages.
    const std::string& reason() const { return reason_; }
    // The first header of that name (compared without case), value without surrounding blanks.
    std::optional<std::string> header(const std::string& name) const;
    const std::vector<uint8_t>& body() const { return body_; }
    std::vector<uint8_t> takeBody() { return std::move(body_); }

private:
    enum class State {
        StatusLine,
        Headers,
        Body,
        ChunkSize,
        ChunkData,
        ChunkDataEnd,
        Trailers,
        Done,
        Failed
    };
    enum class Framing { Length, Chunked, UntilClose };

    uint64_t maxBody_;
    State state_ = State::StatusLine;
    Framing framing_ = Framing::UntilClose;
    bool headDone_ = false;
    size_t headBytes_ = 0;
    std::string line_; // the line being collected (head, chunk sizes, trailers)
    int status_ = 0;
    std::string reason_;
    std::vector<std::pair<std::string, std::string>> headers_; // names in lower case
    uint64_t remaining_ = 0; // of the declared length or of the current chunk
    std::vector<uint8_t> body_;
    std::string error_;

    bool fail(std::string message);
    // Adds one byte to the current line; true when the line ended (without its line break).
    bool takeLineByte(uint8_t byte, bool& ok);
    bool statusLine();
    bool headerLine();
    bool headersEnded();
    bool chunkSizeLine();
    bool appendBody(const uint8_t* data, size_t size);
};

} // namespace app
