#pragma once
// rt::Dynamic: a value of any type.
//
// Kinds: null, Bool, Int, Float, String, array, record (fields in insertion order),
// string map, function and object reference. Arrays, records and maps are shared:
// copying a Dynamic copies the reference, so two holders see each other's writes.
// Int and Float stay distinct kinds. Conversions follow one set of rules (Dynamic.cpp).
//
// Sections: Dict (ordered string dictionary), Dynamic, conversion traits.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "runtime/Numbers.h"
#include "runtime/Object.h"

namespace rt {

class Dynamic;

// A string-keyed dictionary that iterates in insertion order. Members that touch
// entries_ are defined after Dynamic, which they need complete.
class Dict {
public:
    using Entry = std::pair<std::string, Dynamic>;

    bool has(const std::string& key) const;
    // The value under key, or null when absent.
    Dynamic get(const std::string& key) const;
    Dynamic* find(const std::string& key);
    const Dynamic* find(const std::string& key) const;
    void set(const std::string& key, Dynamic value);
    bool remove(const std::string& key);
    void clear();
    size_t size() const;
    bool empty() const;
    std::vector<std::string> keys() const;

    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, size_t> index_;
};

using Array = std::vector<Dynamic>;
using Args = std::vector<Dynamic>;
using Function = std::function<Dynamic(const Args&)>;

class Dynamic {
public:
    enum class Kind { Null, Bool, Int, Float, String, Array, Record, Map, Function, Object };

    Dynamic() = default;
    Dynamic(std::nullptr_t) {}
    Dynamic(bool value) : value_(value) {}
    Dynamic(Int value) : value_(value) {}
    Dynamic(Float value) : value_(value) {}
    // A null C string (as C libraries hand out for "no text") is the null value.
    Dynamic(const char* value) {
        if (value) value_ = std::string(value);
    }
    Dynamic(std::string value) : value_(std::move(value)) {}
    Dynamic(std::string_view value) : value_(std::string(value)) {}
    template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T>>>
    Dynamic(Ref<T> object) : value_(fromObject(std::move(object))) {}

    static Dynamic array(Array items = {});
    // The array items itself, not a copy: writes through either are seen by both.
    static Dynamic shared(std::shared_ptr<Array> items);
    static Dynamic record();
    static Dynamic map();
    static Dynamic function(Function fn);

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInt() const { return kind() == Kind::Int; }
    bool isFloat() const { return kind() == Kind::Float; }
    bool isNumber() const { return isInt() || isFloat(); }
    bool isString() const { return kind() == Kind::String; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isRecord() const { return kind() == Kind::Record; }
    bool isMap() const { return kind() == Kind::Map; }
    bool isFunction() const { return kind() == Kind::Function; }
    bool isObject() const { return kind() == Kind::Object; }

    // Direct access; each throws rt::Error when the kind does not match.
    bool asBool() const;
    Int asInt() const;
    Float asFloat() const;
    const std::string& asString() const;
    Array& asArray() const;
    // The array's shared storage (what Dynamic::shared takes); throws like asArray.
    std::shared_ptr<Array> sharedArray() const;
    Dict& asRecord() const;
    Dict& asMap() const;
    const Function& asFunction() const;
    const Ref<Object>& asObject() const;

    // Null when this is not an object of type T.
    template <class T> Ref<T> as() const {
        if (!isObject()) return nullptr;
        return std::dynamic_pointer_cast<T>(std::get<Ref<Object>>(value_));
    }

    // The shared conversion rules.
    std::string toString() const;
    Int toInt() const;
    Float toFloat() const;
    bool toBool() const;
    bool equals(const Dynamic& other) const;
    bool operator==(const Dynamic& other) const { return equals(other); }

    // Record and map fields: null when absent or when this is neither.
    Dynamic get(const std::string& key) const;
    bool has(const std::string& key) const;
    // Sets a field of a record or map; throws rt::Error on other kinds.
    void set(const std::string& key, Dynamic value) const;

    // Array elements, also of an array view (runtime/ArrayView.h): null when out of range;
    // set grows the array with nulls.
    Dynamic at(size_t index) const;
    void setAt(size_t index, Dynamic value) const;
    void push(Dynamic value) const;
    // Elements of an array or array view, fields of a record or map, else 0.
    size_t size() const;

    Dynamic call(const Args& args = {}) const;

    // True when both hold the very same array, record, map, function or object.
    bool sameReference(const Dynamic& other) const;

    const char* kindName() const;

private:
    using Value =
        std::variant<std::monostate, bool, Int, Float, std::string, std::shared_ptr<Array>,
                     std::shared_ptr<Dict>, std::shared_ptr<Dict>, std::shared_ptr<Function>, Ref<Object>>;
    // Built in place: assigning into the variant afterwards trips a false
    // maybe-uninitialized warning in GCC 12 when Dynamics of objects fill an array.
    static Value fromObject(Ref<Object> object) {
        if (!object) return Value();
        return Value(std::in_place_type<Ref<Object>>, std::move(object));
    }
    Value value_;
};

inline size_t Dict::size() const {
    return entries_.size();
}
inline bool Dict::empty() const {
    return entries_.empty();
}
inline std::vector<Dict::Entry>::const_iterator Dict::begin() const {
    return entries_.begin();
}
inline std::vector<Dict::Entry>::const_iterator Dict::end() const {
    return entries_.end();
}

// Conversion between C++ types and Dynamic, used by reflection and bridges.
template <class T, class = void> struct Convert;

template <> struct Convert<Dynamic> {
    static Dynamic to(const Dynamic& v) { return v; }
    static Dynamic from(const Dynamic& v) { return v; }
};
template <> struct Convert<bool> {
    static Dynamic to(bool v) { return v; }
    static bool from(const Dynamic& v) { return v.toBool(); }
};
template <> struct Convert<Int> {
    static Dynamic to(Int v) { return v; }
    static Int from(const Dynamic& v) { return v.toInt(); }
};
template <> struct Convert<Float> {
    static Dynamic to(Float v) { return v; }
    static Float from(const Dynamic& v) { return v.toFloat(); }
};
template <> struct Convert<std::string> {
    static Dynamic to(const std::string& v) { return v; }
    static std::string from(const Dynamic& v) { return v.isNull() ? std::string() : v.toString(); }
};
template <class T> struct Convert<std::optional<T>> {
    static Dynamic to(const std::optional<T>& v) { return v ? Convert<T>::to(*v) : Dynamic(); }
    static std::optional<T> from(const Dynamic& v) {
        if (v.isNull()) return std::nullopt;
        return Convert<T>::from(v);
    }
};
template <> struct Convert<Function> {
    static Dynamic to(const Function& v) { return v ? Dynamic::function(v) : Dynamic(); }
    static Function from(const Dynamic& v) { return v.isFunction() ? v.asFunction() : Function(); }
};
template <class T> struct Convert<T, std::enable_if_t<std::is_enum_v<T>>> {
    static Dynamic to(T v) { return static_cast<Int>(v); }
    static T from(const Dynamic& v) { return static_cast<T>(v.toInt()); }
};
template <class T> struct Convert<Ref<T>, std::enable_if_t<std::is_base_of_v<Object, T>>> {
    static Dynamic to(const Ref<T>& v) { return Dynamic(v); }
    static Ref<T> from(const Dynamic& v) { return v.as<T>(); }
};
template <class T> struct Convert<std::vector<T>> {
    static Dynamic to(const std::vector<T>& v) {
        Array items;
        items.reserve(v.size());
        for (const auto& item : v)
            items.push_back(Convert<T>::to(item));
        return Dynamic::array(std::move(items));
    }
    static std::vector<T> from(const Dynamic& v) {
        std::vector<T> items;
        if (v.isArray()) {
            for (const auto& item : v.asArray())
                items.push_back(Convert<T>::from(item));
        } else if (v.isObject()) { // an array view; any other object has no elements
            for (size_t i = 0; i < v.size(); ++i)
                items.push_back(Convert<T>::from(v.at(i)));
        }
        return items;
    }
};

template <class T> Dynamic toDynamic(const T& value) {
    return Convert<std::decay_t<T>>::to(value);
}
// By value also for reference types, so that a `const std::string&` parameter of a
// reflected method binds to a living object rather than a destroyed temporary.
template <class T> std::decay_t<T> fromDynamic(const Dynamic& value) {
    return Convert<std::decay_t<T>>::from(value);
}

} // namespace rt
