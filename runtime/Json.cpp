#include "runtime/Json.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/ArrayView.h"
#include "runtime/Error.h"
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

namespace {

class JsonWriter {
public:
    JsonWriter(const std::optional<std::string>& indent, int floatDigits)
        : indent_(indent), floatDigits_(floatDigits) {}

    std::string take() { return std::move(out_); }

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
            for (size_t i = 0; i < items.size(); ++i) {
                if (i > 0) out_ += ',';
                lineBreak(depth + 1);
                write(items[i], depth + 1);
            }
            if (!items.empty()) lineBreak(depth);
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
                member(key, first, depth);
                write(field, depth + 1);
            }
            if (!first) lineBreak(depth);
            out_ += '}';
            break;
        }
        case Dynamic::Kind::Object: {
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
                member(name, first, depth);
                write(Reflect::getProperty(object, name), depth + 1);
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

    std::optional<std::string> indent_;
    int floatDigits_;
    std::string out_;
    std::vector<const void*> open_;
};

} // namespace

std::string Json::stringify(const Dynamic& value, const std::optional<std::string>& indent, int floatDigits) {
    JsonWriter writer(indent, floatDigits);
    writer.write(value, 0);
    return writer.take();
}

} // namespace rt
