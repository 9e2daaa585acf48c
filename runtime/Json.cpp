#include "runtime/Json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/ArrayView.h"
#include "runtime/Error.h"
#include "runtime/PlainData.h"
#include "runtime/Reflect.h"
#include "runtime/Text.h"

namespace rt {

// ---- reading ----

namespace {

using JsonType = nlohmann::ordered_json;

// Builds the Dynamic tree straight from the parser's events, so that nesting depth is
// checked before anything recurses.
class Builder : public nlohmann::json_sax<JsonType> {
public:
    Dynamic result() const { return root_; }

    bool null() override { return add(Dynamic()); }
    bool boolean(bool value) override { return add(Dynamic(value)); }
    bool number_integer(number_integer_t value) override {
        if (value >= std::numeric_limits<Int>::min() && value <= std::numeric_limits<Int>::max())
            return add(Dynamic(static_cast<Int>(value)));
        return add(Dynamic(static_cast<Float>(value)));
    }
    bool number_unsigned(number_unsigned_t value) override {
        if (value <= static_cast<number_unsigned_t>(std::numeric_limits<Int>::max()))
            return add(Dynamic(static_cast<Int>(value)));
        return add(Dynamic(static_cast<Float>(value)));
    }
    bool number_float(number_float_t value, const string_t&) override { return add(Dynamic(value)); }
    bool string(string_t& value) override { return add(Dynamic(std::move(value))); }
    bool binary(binary_t&) override { return add(Dynamic()); } // never produced by JSON text
    bool start_object(std::size_t) override { return open(Dynamic::record()); }
    bool key(string_t& key) override {
        key_ = std::move(key);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Dynamic::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." without the tag.
        std::string_view message = error.what();
        size_t tagEnd = message.find("] ");
        if (message.rfind("[json.exception.", 0) == 0 && tagEnd != std::string_view::npos)
            message.remove_prefix(tagEnd + 2);
        throw Error("JSON " + std::string(message));
    }

private:
    bool add(Dynamic value) {
        if (open_.empty()) {
            root_ = std::move(value);
        } else if (open_.back().isRecord()) {
            open_.back().set(key_, std::move(value));
        } else {
            open_.back().push(std::move(value));
        }
        return true;
    }
    bool open(Dynamic container) {
        if (open_.size() >= static_cast<size_t>(Json::maxDepth))
            throw Error("JSON nesting deeper than " + std::to_string(Json::maxDepth) + " levels");
        add(container);
        open_.push_back(std::move(container));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    Dynamic root_;
    std::vector<Dynamic> open_;
    std::string key_;
};

} // namespace

Dynamic Json::parse(std::string_view text) {
    Builder builder;
    JsonType::sax_parse(text.data(), text.data() + text.size(), &builder);
    return builder.result();
}

// ---- writing ----

// The writer's way into the cache it keeps pieces in.
struct JsonAccess {
    using Kept = JsonCache::Kept;
    static std::vector<Kept>& kept(JsonCache& cache) { return cache.kept_; }
    static std::unordered_map<const void*, size_t>& byIdentity(JsonCache& cache) { return cache.byIdentity_; }
    static std::vector<size_t>& inOrder(JsonCache& cache) { return cache.inOrder_; }
    static std::vector<TextPieces::Piece>& joins(JsonCache& cache) { return cache.joins_; }
};

namespace {

thread_local std::uint64_t bytesWrittenHere = 0;

// Where a value kept apart is found again: a container or an object by identity (a section
// keeps its entry when sections are added before it), anything else by the order it is met.
const void* identity(const Dynamic& value) {
    switch (value.kind()) {
    case Dynamic::Kind::Array:
        return &value.asArray();
    case Dynamic::Kind::Record:
        return &value.asRecord();
    case Dynamic::Kind::Map:
        return &value.asMap();
    case Dynamic::Kind::Object:
        return value.asObject().get();
    default:
        return nullptr;
    }
}

// The plain data an object is written as: its reflected fields (a typed array, its elements),
// so that it compares with the copy kept of it.
Dynamic plainForm(const Dynamic& value) {
    if (auto view = value.as<ArrayView>()) {
        Array items;
        for (size_t i = 0; i < view->length(); ++i)
            items.push_back(view->get(i));
        return Dynamic::array(std::move(items));
    }
    Dynamic fields = Dynamic::record();
    for (const std::string& name : Reflect::fields(value.asObject()))
        fields.set(name, Reflect::getProperty(value.asObject(), name));
    return fields;
}

class JsonWriter {
public:
    JsonWriter(const std::optional<std::string>& indent, int floatDigits,
               Json::Shortened shortened = Json::Shortened())
        : indent_(indent), floatDigits_(floatDigits), shortened_(shortened) {}

    std::string take() {
        bytesWrittenHere += out_.size();
        return std::move(out_);
    }

    // The text in pieces from here on, values at keptDepth (and long strings above it) kept
    // apart in cache (Json::pieces).
    void keepApart(JsonCache& cache, int keptDepth) {
        cache_ = &cache;
        keptDepth_ = keptDepth;
        // As many as the last text: an edit changes few.
        const size_t kept = JsonAccess::kept(cache).size();
        kept_.reserve(kept);
        byIdentity_.reserve(JsonAccess::byIdentity(cache).size());
        inOrder_.reserve(JsonAccess::inOrder(cache).size());
        joins_.reserve(JsonAccess::joins(cache).size());
        pieces_.reserve(kept + JsonAccess::joins(cache).size());
    }

    // The text in pieces, once the value is written; the cache keeps what this text met.
    Ref<TextPieces> finish() {
        endJoin();
        JsonAccess::kept(*cache_) = std::move(kept_);
        JsonAccess::byIdentity(*cache_) = std::move(byIdentity_);
        JsonAccess::inOrder(*cache_) = std::move(inOrder_);
        JsonAccess::joins(*cache_) = std::move(joins_);
        return make<TextPieces>(std::move(pieces_));
    }

    // A value that stands where a comma or a key was just written from mark on (at 0 for the
    // whole value): kept apart with them when it is one to keep.
    void element(size_t mark, const Dynamic& value, int depth) {
        const bool keep =
            cache_ && (depth == keptDepth_ || (depth < keptDepth_ && value.isString() &&
                                               value.asString().size() >= JsonCache::kLongString));
        if (keep)
            kept(mark, value, depth);
        else
            write(value, depth);
    }

    void write(const Dynamic& value, int depth) {
        switch (value.kind()) {
        case Dynamic::Kind::Null:
        case Dynamic::Kind::Function:
            out_ += "null";
            break;
        case Dynamic::Kind::Bool:
            out_ += value.asBool() ? "true" : "false";
            break;
        case Dynamic::Kind::Int:
            out_ += std::to_string(value.asInt());
            break;
        case Dynamic::Kind::Float:
            number(value.asFloat());
            break;
        case Dynamic::Kind::String:
            quote(value.asString());
            break;
        case Dynamic::Kind::Array: {
            const Array& items = value.asArray();
            Open guard(*this, &items, depth);
            out_ += '[';
            const size_t count =
                shortened_.array == &items ? std::min(items.size(), shortened_.count) : items.size();
            for (size_t i = 0; i < count; ++i) {
                const size_t mark = out_.size();
                if (i > 0) out_ += ',';
                lineBreak(depth + 1);
                element(mark, items[i], depth + 1);
            }
            if (count > 0) lineBreak(depth);
            out_ += ']';
            break;
        }
        case Dynamic::Kind::Record:
        case Dynamic::Kind::Map: {
            const Dict& fields = value.isRecord() ? value.asRecord() : value.asMap();
            Open guard(*this, &fields, depth);
            out_ += '{';
            bool first = true;
            for (const auto& [key, field] : fields) {
                const size_t mark = out_.size();
                member(key, first, depth);
                element(mark, field, depth + 1);
            }
            if (!first) lineBreak(depth);
            out_ += '}';
            break;
        }
        case Dynamic::Kind::Object: {
            if (auto text = value.as<TextPieces>()) {
                quote(text->joined());
                break;
            }
            if (auto view = value.as<ArrayView>()) { // a typed array field read by name
                Array items;
                for (size_t i = 0; i < view->length(); ++i)
                    items.push_back(view->get(i));
                write(Dynamic::array(std::move(items)), depth);
                break;
            }
            const Ref<Object>& object = value.asObject();
            Open guard(*this, object.get(), depth);
            out_ += '{';
            bool first = true;
            for (const std::string& name : Reflect::fields(object)) {
                const size_t mark = out_.size();
                member(name, first, depth);
                element(mark, Reflect::getProperty(object, name), depth + 1);
            }
            if (!first) lineBreak(depth);
            out_ += '}';
            break;
        }
        }
    }

private:
    // Marks a container as being written, refusing cycles and runaway depth.
    class Open {
    public:
        Open(JsonWriter& writer, const void* container, int depth) : writer_(writer) {
            if (depth >= Json::maxDepth)
                throw Error("JSON nesting deeper than " + std::to_string(Json::maxDepth) + " levels");
            for (const void* open : writer.open_)
                if (open == container) throw Error("Cannot write a value that contains itself as JSON");
            writer.open_.push_back(container);
        }
        ~Open() { writer_.open_.pop_back(); }

    private:
        JsonWriter& writer_;
    };

    void lineBreak(int depth) {
        if (!indent_) return;
        out_ += '\n';
        for (int i = 0; i < depth; ++i)
            out_ += *indent_;
    }

    void member(const std::string& key, bool& first, int depth) {
        if (!first) out_ += ',';
        first = false;
        lineBreak(depth + 1);
        quote(key);
        out_ += indent_ ? ": " : ":";
    }

    void number(Float value) {
        if (!std::isfinite(value)) {
            out_ += "null";
        } else if (floatDigits_ > 0) {
            out_ += floatToPrecision(value, floatDigits_);
        } else {
            out_ += floatToString(value);
        }
    }

    void quote(std::string_view text) {
        out_ += '"';
        for (size_t i = 0; i < text.size();) {
            const char c = text[i];
            switch (c) {
            case '"':
                out_ += "\\\"";
                break;
            case '\\':
                out_ += "\\\\";
                break;
            case '\b':
                out_ += "\\b";
                break;
            case '\t':
                out_ += "\\t";
                break;
            case '\n':
                out_ += "\\n";
                break;
            case '\f':
                out_ += "\\f";
                break;
            case '\r':
                out_ += "\\r";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    static const char hex[] = "0123456789abcdef";
                    out_ += "\\u00";
                    out_ += hex[(c >> 4) & 0xF];
                    out_ += hex[c & 0xF];
                } else if (size_t length = utf8Sequence(text, i)) {
                    out_.append(text.substr(i, length));
                    i += length;
                    continue;
                } else {
                    out_ += "\xEF\xBF\xBD"; // U+FFFD for a byte that starts no character
                }
            }
            ++i;
        }
        out_ += '"';
    }

    // A value kept apart: taken from the cache when it is the same as the copy kept with the same
    // lead, else written with its lead into a piece of its own.
    void kept(size_t mark, const Dynamic& value, int depth) {
        std::string lead = out_.substr(mark);
        out_.resize(mark);
        endJoin();
        const std::vector<JsonAccess::Kept>& before = JsonAccess::kept(*cache_);
        const void* id = identity(value);
        const JsonAccess::Kept* old = nullptr;
        if (id) {
            const auto& byIdentity = JsonAccess::byIdentity(*cache_);
            const auto found = byIdentity.find(id);
            if (found != byIdentity.end()) old = &before[found->second];
        } else {
            const auto& inOrder = JsonAccess::inOrder(*cache_);
            if (inOrder_.size() < inOrder.size()) old = &before[inOrder[inOrder_.size()]];
        }
        // Compared as written; a string is not copied for it.
        const bool object = value.isObject() && !value.as<TextPieces>();
        const Dynamic fields = object ? plainForm(value) : Dynamic();
        const Dynamic& plain = object ? fields : value;
        if (old && old->lead == lead && PlainData::same(plain, *old->copy)) {
            keep(*old, id);
            return;
        }
        out_ = lead;
        write(value, depth);
        bytesWrittenHere += out_.size();
        TextPieces::Piece text = TextPieces::piece(std::move(out_));
        out_.clear();
        keep({std::move(lead), std::make_shared<const Dynamic>(PlainData::copy(plain)), std::move(text)}, id);
    }

    void keep(JsonAccess::Kept entry, const void* id) {
        pieces_.push_back(entry.text);
        if (id)
            byIdentity_.emplace(id, kept_.size());
        else
            inOrder_.push_back(kept_.size());
        kept_.push_back(std::move(entry));
    }

    // The text written since the last kept value, as a piece: the last text's at the same place
    // when it is the same.
    void endJoin() {
        if (!cache_ || out_.empty()) return;
        bytesWrittenHere += out_.size();
        const std::vector<TextPieces::Piece>& before = JsonAccess::joins(*cache_);
        const size_t at = joins_.size();
        if (at < before.size() && *before[at].text == out_)
            joins_.push_back(before[at]);
        else
            joins_.push_back(TextPieces::piece(std::move(out_)));
        pieces_.push_back(joins_.back());
        out_.clear();
    }

    std::optional<std::string> indent_;
    int floatDigits_;
    Json::Shortened shortened_;
    std::string out_;
    std::vector<const void*> open_;
    // In pieces: the cache, and what this text keeps of it.
    JsonCache* cache_ = nullptr;
    int keptDepth_ = 0;
    std::vector<TextPieces::Piece> pieces_;
    std::vector<JsonAccess::Kept> kept_;
    std::unordered_map<const void*, size_t> byIdentity_;
    std::vector<size_t> inOrder_;
    std::vector<TextPieces::Piece> joins_;
};

} // namespace

std::string Json::stringify(const Dynamic& value, const std::optional<std::string>& indent, int floatDigits) {
    JsonWriter writer(indent, floatDigits);
    writer.write(value, 0);
    return writer.take();
}

Ref<TextPieces> Json::pieces(const Dynamic& value, JsonCache& cache, int keptDepth, Shortened shortened) {
    JsonWriter writer(std::nullopt, 0, shortened);
    writer.keepApart(cache, keptDepth);
    writer.element(0, value, 0);
    return writer.finish();
}

std::uint64_t Json::bytesWritten() {
    return bytesWrittenHere;
}

} // namespace rt
