#include "runtime/Serializer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "runtime/ArrayView.h"
#include "runtime/Error.h"

namespace rt {

namespace {

// The limits below hold both ways: the writer refuses what the reader would refuse, so a
// save that flushed is a save that reads back.
// Deeper nesting than this only comes from a cycle or a hostile file.
constexpr int kMaxDepth = 512;
// Nulls that "u" runs may add to one document: a run costs a few bytes of text but memory per
// null, so a hostile file must not make us allocate gigabytes; real data stays far below this.
constexpr std::int64_t kMaxRunNulls = std::int64_t(1) << 20;
// Bytes of string that one document may decode to. A back-reference costs a few bytes of text
// but a copy of its whole string, so a hostile file could ask for terabytes; real saves hold
// a small fraction of this.
constexpr std::int64_t kMaxStringBytes = std::int64_t(1) << 26;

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

// ---- writer ----

class Writer {
public:
    std::string out;

    void value(const Dynamic& v, int depth) {
        if (depth > kMaxDepth) throw Error("Cannot serialize: values nested too deeply");
        switch (v.kind()) {
        case Dynamic::Kind::Null:
            out += 'n';
            break;
        case Dynamic::Kind::Bool:
            out += v.asBool() ? 't' : 'f';
            break;
        case Dynamic::Kind::Int:
            if (v.asInt() == 0) {
                out += 'z';
            } else {
                out += 'i';
                out += std::to_string(v.asInt());
            }
            break;
        case Dynamic::Kind::Float:
            number(v.asFloat());
            break;
        case Dynamic::Kind::String:
            string(v.asString());
            break;
        case Dynamic::Kind::Array:
            array(v.asArray(), depth);
            break;
        case Dynamic::Kind::Record:
            out += 'o';
            fields(v.asRecord(), depth);
            out += 'g';
            break;
        case Dynamic::Kind::Map:
            out += 'b';
            fields(v.asMap(), depth);
            out += 'h';
            break;
        case Dynamic::Kind::Function:
            throw Error("Cannot serialize function");
        case Dynamic::Kind::Object:
            if (auto view = v.as<ArrayView>()) { // a typed array field read by name
                Array items;
                for (size_t i = 0; i < view->length(); ++i)
                    items.push_back(view->get(i));
                array(items, depth);
                break;
            }
            throw Error("Cannot serialize " + v.asObject()->toString());
        }
    }

private:
    std::unordered_map<std::string, size_t> strings_;
    std::int64_t runNulls_ = 0;    // nulls written as runs, counted as the reader counts them
    std::int64_t stringBytes_ = 0; // bytes of string the reader will decode, references included

    void number(Float f) {
        if (std::isnan(f)) {
            out += 'k';
        } else if (std::isinf(f)) {
            out += f < 0 ? 'm' : 'p';
        } else {
            // Shortest text that reads back to the same double.
            char buffer[64];
            auto result = std::to_chars(buffer, buffer + sizeof buffer, f);
            out += 'd';
            out.append(buffer, result.ptr);
        }
    }

    void string(const std::string& s) {
        stringBytes_ += static_cast<std::int64_t>(s.size());
        if (stringBytes_ > kMaxStringBytes)
            throw Error("Cannot serialize: more than " + std::to_string(kMaxStringBytes) +
                        " bytes of strings");
        auto found = strings_.find(s);
        if (found != strings_.end()) {
            out += 'R';
            out += std::to_string(found->second);
            return;
        }
        strings_.emplace(s, strings_.size());
        const std::string escaped = urlEncode(s);
        out += 'y';
        out += std::to_string(escaped.size());
        out += ':';
        out += escaped;
    }

    void array(const Array& items, int depth) {
        out += 'a';
        size_t nulls = 0;
        auto flushNulls = [&] {
            if (nulls == 1) {
                out += 'n';
            } else if (nulls > 1) {
                runNulls_ += static_cast<std::int64_t>(nulls);
                if (runNulls_ > kMaxRunNulls)
                    throw Error("Cannot serialize: more than " + std::to_string(kMaxRunNulls) +
                                " nulls in runs");
                out += 'u';
                out += std::to_string(nulls);
            }
            nulls = 0;
        };
        for (const Dynamic& item : items) {
            if (item.isNull()) {
                ++nulls;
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
            string(key);
            value(item, depth + 1);
        }
    }
};

// ---- reader ----

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    Dynamic document() {
        Dynamic v = value(0);
        while (pos_ < text_.size() && isBlank(text_[pos_]))
            ++pos_;
        if (pos_ != text_.size()) fail("unexpected text after the value");
        return v;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
    std::vector<std::string> strings_;
    std::int64_t runNulls_ = 0;
    std::int64_t stringBytes_ = 0;

    [[noreturn]] void fail(const std::string& why) const {
        throw Error("Invalid serialized data at " + std::to_string(pos_) + ": " + why);
    }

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

    Dynamic value(int depth) {
        if (depth > kMaxDepth) fail("values nested too deeply");
        const char tag = next();
        switch (tag) {
        case 'n':
            return Dynamic();
        case 't':
            return true;
        case 'f':
            return false;
        case 'z':
            return Int(0);
        case 'i': {
            const std::int64_t n = integer(std::int64_t(1) << 31);
            if (n > INT32_MAX || n < INT32_MIN) fail("integer out of range");
            return static_cast<Int>(n);
        }
        case 'd':
            return floating();
        case 'k':
            return std::nan("");
        case 'm':
            return -HUGE_VAL;
        case 'p':
            return HUGE_VAL;
        case 'y':
        case 'R':
            --pos_;
            return string();
        case 'a':
            return array(depth);
        case 'o': {
            Dynamic record = Dynamic::record();
            fields(record.asRecord(), 'g', depth);
            return record;
        }
        case 'b': {
            Dynamic map = Dynamic::map();
            fields(map.asMap(), 'h', depth);
            return map;
        }
        default:
            --pos_;
            fail(std::string("unsupported tag '") + tag + "'");
        }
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
        return f;
    }

    std::string string() {
        const char tag = next();
        if (tag == 'R') {
            const std::int64_t index = integer(INT32_MAX);
            if (index < 0 || static_cast<size_t>(index) >= strings_.size()) fail("bad string reference");
            const std::string& seen = strings_[static_cast<size_t>(index)];
            countString(seen.size());
            return seen;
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
        countString(decoded->size());
        pos_ += static_cast<size_t>(length);
        strings_.push_back(*decoded);
        return *decoded;
    }

    void countString(size_t bytes) {
        stringBytes_ += static_cast<std::int64_t>(bytes);
        if (stringBytes_ > kMaxStringBytes) fail("strings too long in total");
    }

    Dynamic array(int depth) {
        Dynamic result = Dynamic::array();
        Array& items = result.asArray();
        while (true) {
            const char c = peek();
            if (c == 'h') {
                ++pos_;
                return result;
            }
            if (c == 'u') {
                ++pos_;
                const std::int64_t run = integer(INT32_MAX);
                if (run < 0) fail("bad null run");
                runNulls_ += run;
                if (runNulls_ > kMaxRunNulls) fail("null run too long");
                items.resize(items.size() + static_cast<size_t>(run));
                continue;
            }
            items.push_back(value(depth + 1));
        }
    }

    void fields(Dict& dict, char end, int depth) {
        while (true) {
            if (peek() == end) {
                ++pos_;
                return;
            }
            std::string key = string();
            dict.set(key, value(depth + 1));
        }
    }
};

} // namespace

std::string urlEncode(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (keptVerbatim(c)) {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::optional<std::string> urlDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::string Serializer::run(const Dynamic& value) {
    Writer writer;
    writer.value(value, 0);
    return std::move(writer.out);
}

Dynamic Unserializer::run(std::string_view text) {
    return Reader(text).document();
}

} // namespace rt
