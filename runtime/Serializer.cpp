#include "runtime/Serializer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "runtime/ArrayView.h"
#include "runtime/Error.h"
#include "runtime/TextPieces.h"

namespace rt {

namespace {

// Deeper nesting than this only comes from a cycle or a hostile file; reader and writer alike.
constexpr int kMaxDepth = 512;

// The memory a decoded value takes beside its strings' bytes, estimated (see SerialBound).
constexpr std::uint64_t kValueCost = sizeof(Dynamic);
constexpr std::uint64_t kContainerCost = 96; // the shared vector or dictionary and its count
constexpr std::uint64_t kFieldCost = sizeof(Dict::Entry) + 80; // the entry and its index's node

bool keptVerbatim(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!' ||
           c == '\'' || c == '(' || c == ')' || c == '*' || c == '-' || c == '.' || c == '_';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::uint64_t digits(std::uint64_t n) {
    std::uint64_t count = 1;
    for (; n >= 10; n /= 10)
        ++count;
    return count;
}

// The text of a number: "k", "m", "p", or "d" and the shortest digits that read back the same.
std::string_view floatText(Float f, char (&buffer)[64]) {
    if (std::isnan(f)) return "k";
    if (std::isinf(f)) return f < 0 ? "m" : "p";
    buffer[0] = 'd';
    auto result = std::to_chars(buffer + 1, buffer + sizeof buffer, f);
    return std::string_view(buffer, static_cast<size_t>(result.ptr - buffer));
}

std::uint64_t intTextLength(Int n) {
    if (n == 0) return 1; // "z"
    const std::int64_t wide = n;
    return 1 + (wide < 0 ? 1 : 0) + digits(static_cast<std::uint64_t>(wide < 0 ? -wide : wide));
}

// What a value comes to in the measures of a SerialBound, counted as it is written or read;
// the text is the writer's own, or what the reader counts the writer would make of it.
class Tally {
public:
    explicit Tally(const SerialBound& bound) : bound_(bound) {}

    void value(std::uint64_t stringBytes = 0) {
        ++values_;
        memory_ += kValueCost + stringBytes;
    }
    void nulls(std::uint64_t count) {
        values_ += count;
        memory_ += count * kValueCost;
    }
    void container() { memory_ += kContainerCost; }
    void key(std::uint64_t bytes) {
        ++values_;
        memory_ += kFieldCost + 2 * bytes; // the entry's key and the index's
    }

    // The first measure past the bound, as "more than N values", or empty.
    std::string over(std::uint64_t textBytes) const {
        if (values_ > bound_.values) return "more than " + std::to_string(bound_.values) + " values";
        if (memory_ > bound_.memoryBytes)
            return "values that take more than " + std::to_string(bound_.memoryBytes) + " bytes of memory";
        if (textBytes > bound_.textBytes)
            return "a text of more than " + std::to_string(bound_.textBytes) + " bytes";
        return {};
    }

private:
    const SerialBound& bound_;
    std::uint64_t values_ = 0;
    std::uint64_t memory_ = 0;
};

} // namespace

// The writer's way into the texts and caches it makes.
struct SerialAccess {
    static std::vector<SerialText::Piece>& pieces(SerialText& text) { return text.pieces_; }
    static std::uint64_t& size(SerialText& text) { return text.size_; }
    using Entry = SerialCache::Entry;
    static std::vector<Entry>& entries(SerialCache& cache) { return cache.entries_; }
};

namespace {

// ---- writer ----

class SerialWriter {
public:
    std::string out; // the text since the last piece

    SerialWriter(const SerialBound& bound, SerialCache* cache) : tally_(bound), cache_(cache) {}

    // The text in pieces, once the value is written; the cache keeps the long strings it met.
    SerialText finish() {
        endPiece();
        if (cache_) {
            // Only what this text met stays: the copy of a string the game no longer holds goes.
            SerialAccess::entries(*cache_) = std::move(met_);
        }
        SerialAccess::size(text_) = done_;
        return std::move(text_);
    }

    void value(const Dynamic& v, int depth) {
        if (depth > kMaxDepth)
            throw SerialBoundError("Cannot serialize: values nested too deeply", "values nested too deeply");
        switch (v.kind()) {
        case Dynamic::Kind::Null:
            tally_.value();
            out += 'n';
            break;
        case Dynamic::Kind::Bool:
            tally_.value();
            out += v.asBool() ? 't' : 'f';
            break;
        case Dynamic::Kind::Int:
            tally_.value();
            if (v.asInt() == 0) {
                out += 'z';
            } else {
                out += 'i';
                out += std::to_string(v.asInt());
            }
            break;
        case Dynamic::Kind::Float: {
            tally_.value();
            char buffer[64];
            out += floatText(v.asFloat(), buffer);
            break;
        }
        case Dynamic::Kind::String:
            tally_.value(v.asString().size());
            string(v.asString());
            break;
        case Dynamic::Kind::Array:
            array(v.asArray(), depth);
            break;
        case Dynamic::Kind::Record:
            container();
            out += 'o';
            fields(v.asRecord(), depth);
            out += 'g';
            break;
        case Dynamic::Kind::Map:
            container();
            out += 'b';
            fields(v.asMap(), depth);
            out += 'h';
            break;
        case Dynamic::Kind::Function:
            throw Error("Cannot serialize function");
        case Dynamic::Kind::Object:
            if (auto text = v.as<TextPieces>()) {
                tally_.value(text->size());
                piecedString(*text);
                break;
            }
            if (auto view = v.as<ArrayView>()) { // a typed array field read by name
                Array items;
                for (size_t i = 0; i < view->length(); ++i)
                    items.push_back(view->get(i));
                array(items, depth);
                break;
            }
            throw Error("Cannot serialize " + v.asObject()->toString());
        }
        check();
    }

private:
    Tally tally_;
    std::unordered_map<std::string, size_t> strings_;
    SerialCache* cache_;
    SerialText text_;
    std::uint64_t done_ = 0; // the bytes of the pieces before out
    size_t nextString_ = 0;  // the index of the next new string
    // The long strings met in this text (compared by content: they are few) and their
    // indices, and the cache's entries for them.
    std::vector<std::pair<std::shared_ptr<const std::string>, size_t>> longs_;
    std::vector<SerialAccess::Entry> met_;

    void check(std::uint64_t coming = 0) {
        const std::string why = tally_.over(done_ + out.size() + coming);
        if (!why.empty()) throw SerialBoundError("Cannot serialize: " + why, why);
    }

    void endPiece() {
        if (out.empty()) return;
        done_ += out.size();
        SerialAccess::pieces(text_).push_back({std::move(out), nullptr});
        out.clear();
    }

    void longString(const std::string& s) {
        for (const auto& [seen, index] : longs_)
            if (seen->size() == s.size() && *seen == s) {
                out += 'R';
                out += std::to_string(index);
                return;
            }
        SerialAccess::Entry entry;
        for (const SerialAccess::Entry& kept : SerialAccess::entries(*cache_))
            if (kept.raw->size() == s.size() && *kept.raw == s) {
                entry = kept;
                break;
            }
        const std::uint64_t escaped = entry.raw ? entry.escaped : urlEncodedLength(s);
        check(escaped);
        if (!entry.raw) {
            entry.raw = std::make_shared<const std::string>(s);
            entry.escaped = escaped;
        }
        longs_.emplace_back(entry.raw, nextString_++);
        out += 'y';
        out += std::to_string(escaped);
        out += ':';
        endPiece();
        SerialAccess::pieces(text_).push_back({std::string(), entry.raw});
        done_ += escaped;
        met_.push_back(std::move(entry));
    }

    // A string in pieces: a new string of the text (never a reference: it is compared with no
    // other), its pieces escaped as the text is handed out, or at once for a whole text.
    void piecedString(const TextPieces& text) {
        const std::uint64_t escaped = text.escapedSize();
        check(escaped);
        ++nextString_;
        out += 'y';
        out += std::to_string(escaped);
        out += ':';
        if (!cache_) {
            for (const TextPieces::Piece& piece : text.pieces())
                out += urlEncode(*piece.text);
            return;
        }
        endPiece();
        for (const TextPieces::Piece& piece : text.pieces()) {
            SerialAccess::pieces(text_).push_back({std::string(), piece.text});
            done_ += piece.escaped;
        }
    }

    void container() {
        tally_.value();
        tally_.container();
        check();
    }

    void string(const std::string& s) {
        if (cache_ && s.size() >= SerialCache::kLongString) return longString(s);
        auto found = strings_.find(s);
        if (found != strings_.end()) {
            out += 'R';
            out += std::to_string(found->second);
            return;
        }
        // Measured before it is built: a string far past the bound is never escaped.
        const std::uint64_t escaped = urlEncodedLength(s);
        check(escaped);
        strings_.emplace(s, nextString_++);
        out += 'y';
        out += std::to_string(escaped);
        out += ':';
        out += urlEncode(s);
    }

    void array(const Array& items, int depth) {
        container();
        out += 'a';
        size_t nulls = 0;
        auto flushNulls = [&] {
            if (nulls == 1) {
                out += 'n';
            } else if (nulls > 1) {
                out += 'u';
                out += std::to_string(nulls);
            }
            nulls = 0;
        };
        for (const Dynamic& item : items) {
            if (item.isNull()) {
                ++nulls;
                tally_.nulls(1);
                check();
                continue;
            }
            flushNulls();
            value(item, depth + 1);
        }
        flushNulls();
        out += 'h';
    }

    void fields(const Dict& dict, int depth) {
        for (const auto& [key, item] : dict) {
            tally_.key(key.size());
            string(key);
            value(item, depth + 1);
        }
    }
};

// ---- reader ----

class Reader {
public:
    Reader(std::string_view text, const SerialBound& bound) : text_(text), tally_(bound) {}

    Dynamic document() {
        // The text itself is bounded too (blanks past the value are read, not kept).
        check(text_.size());
        Dynamic v = value(0);
        while (pos_ < text_.size() && isBlank(text_[pos_]))
            ++pos_;
        if (pos_ != text_.size()) fail("unexpected text after the value");
        return v;
    }

private:
    using Seen = std::unordered_map<std::string, std::uint64_t>;

    std::string_view text_;
    size_t pos_ = 0;
    Tally tally_;
    // Each string of the text by its place in the text ("R" indexes these), pointing into
    // distinct_: every content once, with its index among distinct contents, which is the one
    // the writer gives it.
    std::vector<const Seen::value_type*> strings_;
    Seen distinct_;
    std::uint64_t written_ = 0; // the length of the text the writer gives what was read so far

    [[noreturn]] void fail(const std::string& why) const {
        throw Error("Invalid serialized data at " + std::to_string(pos_) + ": " + why);
    }

    void check(std::uint64_t textBytes) {
        const std::string why = tally_.over(textBytes);
        if (!why.empty())
            throw SerialBoundError("Serialized data past its bound at " + std::to_string(pos_) + ": " + why,
                                   why);
    }
    void check() { check(written_); }

    char next() {
        if (pos_ >= text_.size()) fail("unexpected end");
        return text_[pos_++];
    }
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    // A decimal integer with an optional "-"; at least one digit.
    std::int64_t integer(std::int64_t limit) {
        bool negative = false;
        if (peek() == '-') {
            negative = true;
            ++pos_;
        }
        const size_t start = pos_;
        std::int64_t n = 0;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            n = n * 10 + (text_[pos_] - '0');
            if (n > limit) fail("number out of range");
            ++pos_;
        }
        if (pos_ == start) fail("digits expected");
        return negative ? -n : n;
    }

    // A value that is not an array element (elements count their nulls as runs).
    Dynamic value(int depth) {
        if (depth > kMaxDepth) fail("values nested too deeply");
        const char tag = next();
        switch (tag) {
        case 'n':
            return scalar(Dynamic(), 1);
        case 't':
            return scalar(true, 1);
        case 'f':
            return scalar(false, 1);
        case 'z':
            return scalar(Int(0), 1);
        case 'i': {
            const std::int64_t n = integer(std::int64_t(1) << 31);
            if (n > INT32_MAX || n < INT32_MIN) fail("integer out of range");
            return scalar(static_cast<Int>(n), intTextLength(static_cast<Int>(n)));
        }
        case 'd':
            return floating();
        case 'k':
            return scalar(std::nan(""), 1);
        case 'm':
            return scalar(-HUGE_VAL, 1);
        case 'p':
            return scalar(HUGE_VAL, 1);
        case 'y':
        case 'R': {
            --pos_;
            const std::string& s = string();
            tally_.value(s.size());
            check();
            return s;
        }
        case 'a':
            return array(depth);
        case 'o': {
            Dynamic record = Dynamic::record();
            container();
            fields(record.asRecord(), 'g', depth);
            return record;
        }
        case 'b': {
            Dynamic map = Dynamic::map();
            container();
            fields(map.asMap(), 'h', depth);
            return map;
        }
        default:
            --pos_;
            fail(std::string("unsupported tag '") + tag + "'");
        }
    }

    Dynamic scalar(Dynamic v, std::uint64_t written) {
        tally_.value();
        written_ += written;
        check();
        return v;
    }

    void container() {
        tally_.value();
        tally_.container();
        written_ += 2;
        check();
    }

    Dynamic floating() {
        const size_t start = pos_;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')
                ++pos_;
            else
                break;
        }
        Float f = 0;
        const char* first = text_.data() + start;
        const char* last = text_.data() + pos_;
        if (first != last && *first == '+') ++first;
        auto result = std::from_chars(first, last, f);
        if (result.ec != std::errc() || result.ptr != last) fail("bad number");
        char buffer[64];
        return scalar(f, floatText(f, buffer).size());
    }

    // A string of the text; its text as the writer would give it is counted, its memory is
    // the caller's to count (a value's or a key's).
    const std::string& string() {
        const char tag = next();
        if (tag == 'R') {
            const std::int64_t index = integer(INT32_MAX);
            if (index < 0 || static_cast<size_t>(index) >= strings_.size()) fail("bad string reference");
            const Seen::value_type& seen = *strings_[static_cast<size_t>(index)];
            written_ += 1 + digits(seen.second);
            return seen.first;
        }
        if (tag != 'y') {
            --pos_;
            fail("string expected");
        }
        const std::int64_t length = integer(INT32_MAX);
        if (length < 0 || next() != ':') fail("bad string length");
        if (static_cast<size_t>(length) > text_.size() - pos_) fail("string longer than the text");
        auto decoded = urlDecode(text_.substr(pos_, static_cast<size_t>(length)));
        if (!decoded) fail("bad escape");
        pos_ += static_cast<size_t>(length);
        const auto [found, added] = distinct_.emplace(std::move(*decoded), distinct_.size());
        if (added) {
            const std::uint64_t escaped = urlEncodedLength(found->first);
            written_ += 1 + digits(escaped) + 1 + escaped;
        } else {
            written_ += 1 + digits(found->second); // the writer refers to the first
        }
        strings_.push_back(&*found);
        return found->first;
    }

    Dynamic array(int depth) {
        container();
        Dynamic result = Dynamic::array();
        Array& items = result.asArray();
        // Nulls side by side are one run to the writer, however the text gives them.
        std::uint64_t nulls = 0;
        const auto endNulls = [&] {
            if (nulls == 1) written_ += 1;
            if (nulls > 1) written_ += 1 + digits(nulls);
            nulls = 0;
        };
        while (true) {
            const char c = peek();
            if (c == 'h') {
                ++pos_;
                endNulls();
                check();
                return result;
            }
            if (c == 'n' || c == 'u') {
                ++pos_;
                const std::int64_t run = c == 'n' ? 1 : integer(INT32_MAX);
                if (run < 0) fail("bad null run");
                tally_.nulls(static_cast<std::uint64_t>(run));
                nulls += static_cast<std::uint64_t>(run);
                check(written_ + 1 + digits(nulls)); // before the nulls are made
                if (run == 1)
                    items.emplace_back(); // resize by one grows the array by one, not by half
                else
                    items.resize(items.size() + static_cast<size_t>(run));
                continue;
            }
            endNulls();
            items.push_back(value(depth + 1));
        }
    }

    void fields(Dict& dict, char end, int depth) {
        while (true) {
            if (peek() == end) {
                ++pos_;
                return;
            }
            const std::string& key = string();
            tally_.key(key.size());
            check();
            if (dict.has(key)) fail("a name given twice");
            dict.set(key, value(depth + 1));
        }
    }
};

} // namespace

namespace {
void appendEncoded(std::string& out, std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    size_t kept = 0; // the start of the bytes kept as they are, appended at once
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (keptVerbatim(c)) continue;
        out.append(text.substr(kept, i - kept));
        out += '%';
        out += digits[c >> 4];
        out += digits[c & 15];
        kept = i + 1;
    }
    out.append(text.substr(kept));
}
} // namespace

std::string urlEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEncoded(out, text);
    return out;
}

std::uint64_t urlEncodedLength(std::string_view text) {
    std::uint64_t length = 0;
    for (const char c : text)
        length += keptVerbatim(static_cast<unsigned char>(c)) ? 1 : 3;
    return length;
}

std::optional<std::string> urlDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t percent = std::min(text.find('%', i), text.size());
        out.append(text.substr(i, percent - i)); // the bytes up to an escape, at once
        if (percent == text.size()) break;
        if (percent + 2 >= text.size()) return std::nullopt;
        const int hi = hexValue(text[percent + 1]), lo = hexValue(text[percent + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i = percent + 3;
    }
    return out;
}

std::string Serializer::run(const Dynamic& value, const SerialBound& bound) {
    SerialWriter writer(bound, nullptr);
    writer.value(value, 0);
    return std::move(writer.out);
}

SerialText Serializer::pieces(const Dynamic& value, SerialCache& cache, const SerialBound& bound) {
    SerialWriter writer(bound, &cache);
    writer.value(value, 0);
    return writer.finish();
}

SerialText::SerialText(std::string text) : size_(text.size()) {
    if (!text.empty()) pieces_.push_back({std::move(text), nullptr});
}

std::string SerialText::joined() const {
    std::string out;
    out.reserve(static_cast<size_t>(size_));
    const auto next = pieces();
    for (std::string_view piece = next(); !piece.empty(); piece = next())
        out.append(piece);
    return out;
}

std::function<std::string_view()> SerialText::pieces() const {
    // Long strings are escaped a slice at a time into a buffer of the caller's; short ones side
    // by side (a text in pieces, its sections') share a slice, so that the disk gets few writes.
    constexpr size_t kSlice = size_t{256} << 10;
    return [this, at = size_t{0}, offset = size_t{0}, buffer = std::string()]() mutable -> std::string_view {
        buffer.clear();
        size_t taken = 0; // the bytes of long strings in the slice
        while (at < pieces_.size()) {
            const Piece& piece = pieces_[at];
            if (!piece.raw) {
                if (!buffer.empty()) return buffer; // the escaped bytes before this run first
                ++at;
                if (!piece.text.empty()) return piece.text;
                continue;
            }
            if (offset >= piece.raw->size()) {
                ++at, offset = 0;
                continue;
            }
            if (taken >= kSlice) return buffer;
            const std::string_view slice = std::string_view(*piece.raw).substr(offset, kSlice - taken);
            offset += slice.size();
            taken += slice.size();
            appendEncoded(buffer, slice);
        }
        return buffer;
    };
}

Dynamic Unserializer::run(std::string_view text, const SerialBound& bound) {
    return Reader(text, bound).document();
}

} // namespace rt
