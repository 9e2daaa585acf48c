/*
 * Implements a dynamically typed value and the string-keyed dictionary behind its records and
 * maps. A value holds one alternative of a variant, told by its index; arrays, records, maps and
 * functions sit behind shared pointers, so copies of a value refer to one payload and a change
 * through one shows in the others. The as accessors throw on a kind they do not accept, while the
 * to conversions fall back to a default. Field and element access branches by kind: to the
 * dictionary, to Reflect for objects, or to an ArrayView, which answers element calls as an array
 * would.
 */
#include "runtime/Dynamic.h"

#include <cmath>

#include "runtime/ArrayView.h"
#include "runtime/Error.h"
#include "runtime/Reflect.h"

namespace rt {

// Variant indices; records and maps share a payload type, so they are told apart by index.
namespace {
// These follow the order of the alternatives in value_, as do the names in kindName(); a change of
// that order has to be made in all of them.
constexpr size_t kArray = 5, kRecord = 6, kMap = 7, kFunction = 8, kObject = 9;
}

// ---- Dict ----

bool Dict::has(const std::string& key) const {
    return index_.count(key) != 0;
}

// Gives a copy, and Null for a missing key; a key stored with Null reads the same, so only has()
// tells the two apart.
Dynamic Dict::get(const std::string& key) const {
    const Dynamic* v = find(key);
    return v ? *v : Dynamic();
}

// The pointer leads into entries_, so it holds only until a key is added or removed or the
// dictionary is cleared.
Dynamic* Dict::find(const std::string& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

const Dynamic* Dict::find(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

// A key already present keeps its place in the order and only its value changes; a new one goes to
// the end.
void Dict::set(const std::string& key, Dynamic value) {
    if (Dynamic* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    // The size before the append is the new entry's position: with two entries held, the third is
    // indexed as 2.
    index_.emplace(key, entries_.size());
    entries_.emplace_back(key, std::move(value));
}

bool Dict::remove(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    size_t at = it->second;
    index_.erase(it);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    // Every entry behind the erased one has moved down by one, so its index must follow. With a,
    // b, c at 0, 1, 2, removing b leaves c at 1. This makes a removal linear in the number of
    // keys.
    for (auto& [k, i] : index_)
        if (i > at) --i;
    return true;
}

void Dict::clear() {
    entries_.clear();
    index_.clear();
}

// The keys are copied in entry order, so a caller may change the dictionary while walking the
// result.
std::vector<std::string> Dict::keys() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_)
        out.push_back(e.first);
    return out;
}

// ---- construction ----

Dynamic Dynamic::array(Array items) {
    Dynamic d;
    d.value_.emplace<kArray>(std::make_shared<Array>(std::move(items)));
    return d;
}

Dynamic Dynamic::shared(std::shared_ptr<Array> items) {
    Dynamic d;
    // The array is adopted, not copied: the caller's pointer and this value see the same items. A
    // null pointer leaves the value Null, since asArray() dereferences an Array's pointer
    // unchecked.
    if (items) d.value_.emplace<kArray>(std::move(items));
    return d;
}

Dynamic Dynamic::record() {
    Dynamic d;
    // The alternative is chosen by index because the payload type, the same for a map, would not
    // name just one.
    d.value_.emplace<kRecord>(std::make_shared<Dict>());
    return d;
}

Dynamic Dynamic::map() {
    Dynamic d;
    d.value_.emplace<kMap>(std::make_shared<Dict>());
    return d;
}

Dynamic Dynamic::function(Function fn) {
    Dynamic d;
    d.value_.emplace<kFunction>(std::make_shared<Function>(std::move(fn)));
    return d;
}

// ---- access ----

namespace {
[[noreturn]] void wrongKind(const Dynamic& d, const char* wanted) {
    // For example, asInt() on a String reports "Dynamic of kind String used as Int".
    throw Error(std::string("Dynamic of kind ") + d.kindName() + " used as " + wanted);
}
} // namespace

const char* Dynamic::kindName() const {
    static const char* names[] = {"Null",  "Bool",   "Int", "Float",    "String",
                                  "Array", "Record", "Map", "Function", "Object"};
    return names[value_.index()];
}

bool Dynamic::asBool() const {
    if (!isBool()) wrongKind(*this, "Bool");
    return std::get<bool>(value_);
}
Int Dynamic::asInt() const {
    if (!isInt()) wrongKind(*this, "Int");
    return std::get<Int>(value_);
}
Float Dynamic::asFloat() const {
    // An Int is accepted and widened; asInt() does not do the reverse and throws for a Float.
    if (isInt()) return std::get<Int>(value_);
    if (!isFloat()) wrongKind(*this, "Float");
    return std::get<Float>(value_);
}
const std::string& Dynamic::asString() const {
    if (!isString()) wrongKind(*this, "String");
    return std::get<std::string>(value_);
}
// The method is const but the reference is not: constness covers which array is held, not the
// items, which other copies share.
Array& Dynamic::asArray() const {
    if (!isArray()) wrongKind(*this, "Array");
    return *std::get<kArray>(value_);
}
std::shared_ptr<Array> Dynamic::sharedArray() const {
    if (!isArray()) wrongKind(*this, "Array");
    return std::get<kArray>(value_);
}
Dict& Dynamic::asRecord() const {
    if (!isRecord()) wrongKind(*this, "Record");
    return *std::get<kRecord>(value_);
}
Dict& Dynamic::asMap() const {
    if (!isMap()) wrongKind(*this, "Map");
    return *std::get<kMap>(value_);
}
const Function& Dynamic::asFunction() const {
    if (!isFunction()) wrongKind(*this, "Function");
    return *std::get<kFunction>(value_);
}
const Ref<Object>& Dynamic::asObject() const {
    if (!isObject()) wrongKind(*this, "Object");
    return std::get<kObject>(value_);
}

// ---- conversions ----

namespace {
// The containers whose text is being built on this thread, so that a container holding
// itself prints a marker instead of recursing until the stack runs out.
class TextGuard {
public:
    // Leaves entered_ false both for a container already open and for null, so cycle() means
    // something only when a container was given.
    explicit TextGuard(const void* container) {
        if (!container) return;
        for (const void* open : openContainers())
            if (open == container) return;
        openContainers().push_back(container);
        entered_ = true;
    }
    ~TextGuard() {
        // Guards nest with the recursion of toString(), so the last pointer in the list is this
        // guard's own.
        if (entered_) openContainers().pop_back();
    }
    bool cycle() const { return !entered_; }

private:
    static std::vector<const void*>& openContainers() {
        thread_local std::vector<const void*> open;
        return open;
    }
    bool entered_ = false;
};
} // namespace

std::string Dynamic::toString() const {
    const void* container = nullptr;
    switch (kind()) {
    case Kind::Array:
        container = std::get<kArray>(value_).get();
        break;
    case Kind::Record:
        container = std::get<kRecord>(value_).get();
        break;
    case Kind::Map:
        container = std::get<kMap>(value_).get();
        break;
    default:
        break;
    }
    // The guard lasts until the text is built, so only a container inside itself is cut: an array
    // of 1 and itself gives "[1,<cycle>]", while one array held twice side by side prints in full
    // both times.
    TextGuard guard(container);
    if (container && guard.cycle()) return "<cycle>";
    switch (kind()) {
    case Kind::Null:
        return "null";
    case Kind::Bool:
        return std::get<bool>(value_) ? "true" : "false";
    case Kind::Int:
        return std::to_string(std::get<Int>(value_));
    case Kind::Float:
        return floatToString(std::get<Float>(value_));
    case Kind::String:
        return std::get<std::string>(value_);
    case Kind::Array: {
        std::string out = "[";
        bool first = true;
        for (const auto& item : asArray()) {
            if (!first) out += ",";
            first = false;
            out += item.toString();
        }
        return out + "]";
    }
    case Kind::Record: {
        const Dict& fields = asRecord();
        // Without this an empty record would print its padding, as "{  }".
        if (fields.empty()) return "{}";
        std::string out = "{ ";
        bool first = true;
        for (const auto& [key, value] : fields) {
            if (!first) out += ", ";
            first = false;
            out += key + " : " + value.toString();
        }
        return out + " }";
    }
    case Kind::Map: {
        std::string out = "{";
        bool first = true;
        for (const auto& [key, value] : asMap()) {
            if (!first) out += ", ";
            first = false;
            out += key + " => " + value.toString();
        }
        return out + "}";
    }
    case Kind::Function:
        return "<function>";
    case Kind::Object:
        return asObject()->toString();
    }
    return "null";
}

Int Dynamic::toInt() const {
    switch (kind()) {
    case Kind::Bool:
        return std::get<bool>(value_) ? 1 : 0;
    case Kind::Int:
        return std::get<Int>(value_);
    case Kind::Float:
        return floatToInt(std::get<Float>(value_));
    case Kind::String:
        // Text that does not parse counts as 0, where toFloat() gives NaN.
        return parseInt(std::get<std::string>(value_)).value_or(0);
    default:
        return 0;
    }
}

Float Dynamic::toFloat() const {
    switch (kind()) {
    case Kind::Bool:
        return std::get<bool>(value_) ? 1.0 : 0.0;
    case Kind::Int:
        return std::get<Int>(value_);
    case Kind::Float:
        return std::get<Float>(value_);
    case Kind::String:
        return parseFloat(std::get<std::string>(value_)).value_or(std::nan(""));
    default:
        return 0.0;
    }
}

bool Dynamic::toBool() const {
    switch (kind()) {
    case Kind::Null:
        return false;
    case Kind::Bool:
        return std::get<bool>(value_);
    case Kind::Int:
        return std::get<Int>(value_) != 0;
    case Kind::Float: {
        Float f = std::get<Float>(value_);
        // NaN differs from 0, so it needs its own test to count as false.
        return f != 0 && !std::isnan(f);
    }
    default:
        // A String is true whatever its text, "false" included, and so are containers, even empty
        // ones.
        return true;
    }
}

bool Dynamic::sameReference(const Dynamic& other) const {
    // A Record never matches a Map here, nor an Array a view of it, as their indices differ.
    if (value_.index() != other.value_.index()) return false;
    switch (kind()) {
    case Kind::Array:
        return std::get<kArray>(value_) == std::get<kArray>(other.value_);
    case Kind::Record:
        return std::get<kRecord>(value_) == std::get<kRecord>(other.value_);
    case Kind::Map:
        return std::get<kMap>(value_) == std::get<kMap>(other.value_);
    case Kind::Function:
        return std::get<kFunction>(value_) == std::get<kFunction>(other.value_);
    case Kind::Object: {
        const Ref<Object>& a = std::get<kObject>(value_);
        const Ref<Object>& b = std::get<kObject>(other.value_);
        if (a == b) return true;
        // Two views of one array are one array.
        auto* viewA = dynamic_cast<const ArrayView*>(a.get());
        auto* viewB = dynamic_cast<const ArrayView*>(b.get());
        return viewA && viewB && viewA->target() == viewB->target();
    }
    default:
        // Plain values have no identity, so two equal Ints give false here; equals() settles those
        // kinds before it calls this.
        return false;
    }
}

bool Dynamic::equals(const Dynamic& other) const {
    // Numbers compare by value across Int and Float; containers, functions and objects
    // by identity; everything else by kind and value.
    if (isNumber() && other.isNumber()) {
        if (isInt() && other.isInt()) return std::get<Int>(value_) == std::get<Int>(other.value_);
        // A mixed pair is compared as Float, so 1 equals 1.0; NaN equals nothing, itself included.
        return toFloat() == other.toFloat();
    }
    if (kind() != other.kind()) return false;
    switch (kind()) {
    case Kind::Null:
        return true;
    case Kind::Bool:
        return std::get<bool>(value_) == std::get<bool>(other.value_);
    case Kind::String:
        return std::get<std::string>(value_) == std::get<std::string>(other.value_);
    default:
        return sameReference(other);
    }
}

// ---- fields and elements ----

Dynamic Dynamic::get(const std::string& key) const {
    if (isRecord()) return asRecord().get(key);
    if (isMap()) return asMap().get(key);
    if (isObject()) return Reflect::getProperty(asObject(), key);
    // Reading a field of any other kind gives Null, while set() throws for it.
    return Dynamic();
}

bool Dynamic::has(const std::string& key) const {
    if (isRecord()) return asRecord().has(key);
    if (isMap()) return asMap().has(key);
    if (isObject()) return Reflect::hasField(asObject(), key);
    return false;
}

void Dynamic::set(const std::string& key, Dynamic value) const {
    if (isRecord()) return asRecord().set(key, std::move(value));
    if (isMap()) return asMap().set(key, std::move(value));
    if (isObject()) {
        Reflect::setProperty(asObject(), key, value);
        return;
    }
    throw Error(std::string("Cannot set field ") + key + " of " + kindName());
}

namespace {
// The pointer is borrowed from the object d holds; it is null for other kinds and for objects that
// are not views.
ArrayView* viewOf(const Dynamic& d) {
    return d.isObject() ? dynamic_cast<ArrayView*>(d.asObject().get()) : nullptr;
}
} // namespace

Dynamic Dynamic::at(size_t index) const {
    if (ArrayView* view = viewOf(*this)) return view->get(index);
    if (!isArray()) return Dynamic();
    const Array& items = asArray();
    // Reading past the end gives Null and does not grow the array, unlike setAt().
    return index < items.size() ? items[index] : Dynamic();
}

void Dynamic::setAt(size_t index, Dynamic value) const {
    if (ArrayView* view = viewOf(*this)) return view->set(index, value);
    Array& items = asArray();
    // Has to come before the resize: for the largest size_t, index + 1 wraps to 0, which would
    // empty the array and then store outside it.
    if (index >= items.max_size()) throw Error("Array index " + std::to_string(index) + " out of range");
    // The gap is filled with default values: storing at 4 in an array of two makes it five long,
    // with Null at 2 and 3.
    if (index >= items.size()) items.resize(index + 1);
    items[index] = std::move(value);
}

void Dynamic::push(Dynamic value) const {
    if (ArrayView* view = viewOf(*this)) return view->push(value);
    asArray().push_back(std::move(value));
}

// Counts elements or fields only: a String gives 0, not its length, and so does an object that is
// not a view.
size_t Dynamic::size() const {
    switch (kind()) {
    case Kind::Array:
        return asArray().size();
    case Kind::Record:
        return asRecord().size();
    case Kind::Map:
        return asMap().size();
    case Kind::Object:
        if (ArrayView* view = viewOf(*this)) return view->length();
        return 0;
    default:
        return 0;
    }
}

Dynamic Dynamic::call(const Args& args) const {
    // A value of any other kind throws in asFunction() before anything is called.
    return asFunction()(args);
}

} // namespace rt
