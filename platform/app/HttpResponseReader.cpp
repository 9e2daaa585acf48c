/*
 * Parses an HTTP/1.x response as a state machine driven by two calls: feed() for arriving bytes
 * and finish() when the connection ends. The input may be cut anywhere, since a partial line waits
 * in line_ and a partial body in body_ between calls. Complete lines go to the handler for the
 * current state, which picks the next state; headersEnded() chooses how the body is delimited.
 * Body bytes skip line handling and are copied in blocks. Failures go through fail(), after which
 * the reader stays refused.
 */
#include "platform/app/HttpResponseReader.h"

#include <algorithm>
#include <cctype>

namespace app {

namespace {

// Chunk-size lines carry a hex number and optional extensions; no server needs more.
constexpr size_t kMaxChunkLine = 1024;

// The cast to unsigned char matters because tolower is undefined for negative values other than
// EOF, which a plain char can hold.
std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Strips spaces and tabs only. The bounds meet on an all-blank text, which gives an empty string.
std::string trim(const std::string& text) {
    size_t from = 0, to = text.size();
    while (from < to && (text[from] == ' ' || text[from] == '\t'))
        ++from;
    while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t'))
        --to;
    return text.substr(from, to - from);
}

// Shown in messages only: no control bytes, and short.
std::string printable(const std::string& text, size_t limit = 64) {
    std::string out;
    for (char c : text) {
        if (out.size() >= limit) break;
        out += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return out;
}

// A decimal length of digits only, no larger than 2^63.
std::optional<uint64_t> parseLength(const std::string& text) {
    // Eighteen digits stay below 10^18, so the multiplication below cannot overflow 64 bits.
    // Leading zeros count towards the limit.
    if (text.empty() || text.size() > 18) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

} // namespace

// Returns false so that callers can write "return fail(...)". The first message is kept if another
// failure follows, and the partial body's memory is given up at once.
bool HttpResponseReader::fail(std::string message) {
    if (state_ != State::Failed) {
        state_ = State::Failed;
        error_ = std::move(message);
        body_.clear();
        body_.shrink_to_fit();
    }
    return false;
}

std::optional<std::string> HttpResponseReader::header(const std::string& name) const {
    const std::string key = lower(name);
    for (const auto& [n, v] : headers_)
        if (n == key) return v;
    return std::nullopt;
}

// There are three outcomes: true for a finished line, false with ok set for a line still growing,
// and false with ok cleared for a refusal. A bare line feed ends a line just as CR LF does.
bool HttpResponseReader::takeLineByte(uint8_t byte, bool& ok) {
    ok = true;
    const bool head = state_ == State::StatusLine || state_ == State::Headers || state_ == State::Trailers;
    // The count is never reset, so interim responses, the final head and the trailers share one
    // allowance, line breaks included.
    if (head && ++headBytes_ > MAX_HEAD) {
        ok = fail("response headers longer than " + std::to_string(MAX_HEAD) + " bytes");
        return false;
    }
    if (byte == '\n') {
        if (!line_.empty() && line_.back() == '\r') line_.pop_back();
        return true;
    }
    if (!head && line_.size() >= kMaxChunkLine) {
        ok = fail("chunk size line longer than " + std::to_string(kMaxChunkLine) + " bytes");
        return false;
    }
    line_ += static_cast<char>(byte);
    return false;
}

bool HttpResponseReader::statusLine() {
    // "HTTP/1.x NNN reason"; the reason may be empty or missing.
    const std::string& l = line_;
    // The length test comes first because the fixed positions up to l[11] are read after it.
    if (l.size() < 12 || l.compare(0, 7, "HTTP/1.") != 0 || !std::isdigit(static_cast<unsigned char>(l[7])) ||
        l[8] != ' ' || !std::isdigit(static_cast<unsigned char>(l[9])) ||
        !std::isdigit(static_cast<unsigned char>(l[10])) ||
        !std::isdigit(static_cast<unsigned char>(l[11])) || (l.size() > 12 && l[12] != ' '))
        return fail("not an HTTP response: \"" + printable(l, 32) + "\"");
    // For "HTTP/1.1 404 Not Found" the digits at 9 to 11 give 4 * 100 + 0 * 10 + 4 = 404, and the
    // reason starts at 13.
    status_ = (l[9] - '0') * 100 + (l[10] - '0') * 10 + (l[11] - '0');
    if (status_ < 100) return fail("bad HTTP status " + std::to_string(status_));
    reason_ = l.size() > 13 ? printable(trim(l.substr(13))) : std::string();
    // Drops the headers of an interim response, so that its fields cannot affect how the final
    // body is framed.
    headers_.clear();
    state_ = State::Headers;
    return true;
}

bool HttpResponseReader::headerLine() {
    if (line_.empty()) return headersEnded();
    // A folded continuation line is obsolete and ambiguous; servers do not send it.
    if (line_[0] == ' ' || line_[0] == '\t') return fail("folded header line");
    const size_t colon = line_.find(':');
    if (colon == 0 || colon == std::string::npos)
        return fail("malformed header \"" + printable(line_, 32) + "\"");
    std::string name = line_.substr(0, colon);
    // Also refuses a blank before the colon, as in "Name : value". Bytes from 0x80 up fail one of
    // the two tests whether char is signed or not.
    for (char c : name)
        if (c <= 0x20 || c >= 0x7f) return fail("malformed header name \"" + printable(name, 32) + "\"");
    if (headers_.size() >= MAX_HEADERS) return fail("more than " + std::to_string(MAX_HEADERS) + " headers");
    headers_.emplace_back(lower(std::move(name)), trim(line_.substr(colon + 1)));
    return true;
}

bool HttpResponseReader::headersEnded() {
    // An interim response (100 Continue and the like) is followed by the real one.
    if (status_ < 200) {
        state_ = State::StatusLine;
        return true;
    }
    headDone_ = true;
    // These statuses carry no body, so a Content-Length sent with them must not make the reader
    // wait for one.
    if (status_ == 204 || status_ == 304) {
        state_ = State::Done;
        return true;
    }
    if (auto coding = header("content-encoding"); coding && lower(*coding) != "identity" && !coding->empty())
        return fail("unsupported content coding \"" + printable(*coding, 32) + "\"");

    // Looked at before Content-Length: a chunked response is delimited by its chunks and any
    // declared length is left unread.
    if (auto te = header("transfer-encoding")) {
        // Only chunked is understood; a body framed by anything else cannot be delimited.
        if (lower(*te) != "chunked")
            return fail("unsupported transfer coding \"" + printable(*te, 32) + "\"");
        framing_ = Framing::Chunked;
        state_ = State::ChunkSize;
        return true;
    }
    std::optional<uint64_t> length;
    // Goes through the whole list, since header() would return just the first match and hide a
    // conflicting duplicate. Repeats of equal value pass.
    for (const auto& [n, v] : headers_) {
        if (n != "content-length") continue;
        auto parsed = parseLength(v);
        if (!parsed) return fail("bad Content-Length \"" + printable(v, 32) + "\"");
        // Two different lengths leave the end of the body open to either reading.
        if (length && *length != *parsed) return fail("conflicting Content-Length headers");
        length = parsed;
    }
    if (length) {
        if (*length > maxBody_)
            return fail("body of " + std::to_string(*length) + " bytes is larger than the limit of " +
                        std::to_string(maxBody_) + " bytes");
        framing_ = Framing::Length;
        remaining_ = *length;
        // Reserved only after the check against maxBody_, so a huge declared length cannot cause a
        // huge allocation.
        body_.reserve(static_cast<size_t>(*length));
        state_ = remaining_ == 0 ? State::Done : State::Body;
        return true;
    }
    framing_ = Framing::UntilClose;
    state_ = State::Body;
    return true;
}

bool HttpResponseReader::chunkSizeLine() {
    size_t i = 0;
    uint64_t size = 0;
    while (i < line_.size() && std::isxdigit(static_cast<unsigned char>(line_[i]))) {
        // Fifteen hex digits fill 60 bits, so size cannot overflow. As an example, "1a" gives 1 *
        // 16 + 10 = 26.
        if (i >= 15) return fail("chunk size too large");
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(line_[i])));
        size = size * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        ++i;
    }
    // Extensions after ';' are ignored; anything else after the number is not a size.
    const std::string rest = trim(line_.substr(i));
    if (i == 0 || (!rest.empty() && rest[0] != ';'))
        return fail("bad chunk size \"" + printable(line_, 32) + "\"");
    if (size == 0) {
        state_ = State::Trailers;
        return true;
    }
    // Compares with the room left instead of adding, which could wrap around. With a limit of 100
    // and 70 bytes stored, a chunk of 40 exceeds the remaining 30 and is refused.
    if (size > maxBody_ - std::min<uint64_t>(maxBody_, body_.size()))
        return fail("body is larger than the limit of " + std::to_string(maxBody_) + " bytes");
    remaining_ = size;
    state_ = State::ChunkData;
    return true;
}

bool HttpResponseReader::appendBody(const uint8_t* data, size_t size) {
    if (static_cast<uint64_t>(size) > maxBody_ - std::min<uint64_t>(maxBody_, body_.size()))
        return fail("body is larger than the limit of " + std::to_string(maxBody_) + " bytes");
    body_.insert(body_.end(), data, data + size);
    return true;
}

bool HttpResponseReader::feed(const uint8_t* data, size_t size) {
    size_t i = 0;
    while (i < size) {
        switch (state_) {
        case State::Failed:
            return false;
        case State::Done:
            return true;
        case State::Body:
        case State::ChunkData: {
            size_t n = size - i;
            // Takes no more than the current chunk or declared length; what follows is a chunk's
            // line break or lies beyond the response.
            if (framing_ != Framing::UntilClose) n = static_cast<size_t>(std::min<uint64_t>(n, remaining_));
            if (!appendBody(data + i, n)) return false;
            i += n;
            if (framing_ == Framing::UntilClose) break;
            remaining_ -= n;
            if (remaining_ == 0) state_ = framing_ == Framing::Length ? State::Done : State::ChunkDataEnd;
            break;
        }
        case State::StatusLine:
        case State::Headers:
        case State::ChunkSize:
        case State::ChunkDataEnd:
        case State::Trailers: {
            bool ok = true;
            const bool ended = takeLineByte(data[i++], ok);
            if (!ok) return false;
            if (!ended) break;
            bool accepted = true;
            if (state_ == State::StatusLine) {
                // Blank lines before the status line are tolerated, as clients do.
                accepted = line_.empty() || statusLine();
            } else if (state_ == State::Headers) {
                accepted = headerLine();
            } else if (state_ == State::ChunkSize) {
                accepted = chunkSizeLine();
            } else if (state_ == State::ChunkDataEnd) {
                // A chunk's data must be followed directly by a line break, so the line collected
                // here has to be empty.
                if (!line_.empty())
                    accepted = fail("chunk longer than its size");
                else
                    state_ = State::ChunkSize;
            } else if (line_.empty()) {
                state_ = State::Done; // trailers are read and dropped
            }
            // Cleared only after the handler has run, because the handlers read line_ in place.
            line_.clear();
            if (!accepted) return false;
            break;
        }
        }
    }
    // Reached with Failed only when size is 0, as the loop then never looks at the state.
    return state_ != State::Failed;
}

bool HttpResponseReader::finish() {
    switch (state_) {
    case State::Done:
        return true;
    case State::Failed:
        return false;
    case State::Body:
        if (framing_ == Framing::UntilClose) {
            state_ = State::Done;
            return true;
        }
        // With 30 bytes stored and 70 remaining, the message says 30 of 100.
        return fail("connection closed after " + std::to_string(body_.size()) + " of " +
                    std::to_string(body_.size() + remaining_) + " body bytes");
    case State::StatusLine:
        // After an interim response headBytes_ is no longer zero, so a close there is reported as
        // one within the headers.
        if (headBytes_ == 0) return fail("connection closed without a response");
        [[fallthrough]];
    case State::Headers:
        return fail("connection closed in the response headers");
    default:
        // Includes a close after the zero-size chunk but before the blank line that ends the
        // trailers.
        return fail("connection closed in the middle of a chunked body");
    }
}

} // namespace app
