#include "platform/display/SharedObject.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "platform/app/Application.h"
#include "platform/display/Error.h"
#include "runtime/AtomicWrite.h"
#include "runtime/Error.h"
#include "runtime/Serializer.h"

namespace display {

namespace {

struct Registry {
    std::vector<Ref<SharedObject>> objects; // in order of first request
    std::unordered_map<std::string, Ref<SharedObject>> byKey;
    std::optional<std::filesystem::path> storageOverride;
    app::Application* exitRegistered = nullptr; // the application whose exit flushes us
};

Registry& registry() {
    static Registry r;
    return r;
}

const std::string kRefused = " ~%&\\;:\"',<>?#";

bool validName(const std::optional<std::string>& name) {
    if (!name || name->empty()) return false;
    return name->find_first_of(kRefused) == std::string::npos;
}

// The folders of a local path joined by single slashes ("/a//b/" is "a/b"), or nullopt for
// a path that names could not hold or that would climb out of the storage directory.
std::optional<std::string> normalLocalPath(const std::string& path) {
    if (path.find_first_of(kRefused) != std::string::npos) return std::nullopt;
    std::string out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string_view folder(path.data() + start, end - start);
        if (folder == "." || folder == "..") return std::nullopt;
        if (!folder.empty()) {
            if (!out.empty()) out += '/';
            out += folder;
        }
        start = end + 1;
    }
    return out;
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// "a//b/c/" -> "#a/#b/c": folders inside a name are marked so they never clash with paths.
std::string fileName(std::string name) {
    replaceAll(name, "//", "/");
    replaceAll(name, "//", "/");
    if (!name.empty() && name.front() == '/') name.erase(0, 1);
    if (!name.empty() && name.back() == '/') name.pop_back();
    if (name.find('/') == std::string::npos) return name;
    std::string out;
    size_t start = 0;
    while (true) {
        const size_t slash = name.find('/', start);
        if (slash == std::string::npos) {
            out.append(name, start);
            return out;
        }
        out += '#';
        out.append(name, start, slash - start);
        out += '/';
        start = slash + 1;
    }
}

bool isEmptyRecord(const rt::Dynamic& data) {
    return data.isNull() || ((data.isRecord() || data.isMap()) && data.size() == 0);
}

// As deep as the serialiser goes: anything deeper never reaches the file.
constexpr int kMaxDepth = 512;

bool sameFloat(double a, double b) {
    // Bit for bit: -0 and 0 are written differently, and every NaN alike is harmless.
    std::uint64_t x = 0, y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

bool sameDict(const rt::Dict& a, const rt::Dict& b, int depth);

// Whether two values have the same text form. Only plain data compares: an object or a
// function counts as changed, so flush handles it as it always did.
bool sameValue(const rt::Dynamic& a, const rt::Dynamic& b, int depth) {
    if (depth > kMaxDepth || a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case rt::Dynamic::Kind::Null:
        return true;
    case rt::Dynamic::Kind::Bool:
        return a.asBool() == b.asBool();
    case rt::Dynamic::Kind::Int:
        return a.asInt() == b.asInt();
    case rt::Dynamic::Kind::Float:
        return sameFloat(a.asFloat(), b.asFloat());
    case rt::Dynamic::Kind::String:
        return a.asString() == b.asString();
    case rt::Dynamic::Kind::Array: {
        const rt::Array& x = a.asArray();
        const rt::Array& y = b.asArray();
        if (x.size() != y.size()) return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (!sameValue(x[i], y[i], depth + 1)) return false;
        return true;
    }
    case rt::Dynamic::Kind::Record:
        return sameDict(a.asRecord(), b.asRecord(), depth);
    case rt::Dynamic::Kind::Map:
        return sameDict(a.asMap(), b.asMap(), depth);
    case rt::Dynamic::Kind::Function:
    case rt::Dynamic::Kind::Object:
        return false;
    }
    return false;
}

bool sameDict(const rt::Dict& a, const rt::Dict& b, int depth) {
    if (a.size() != b.size()) return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
        if (x->first != y->first || !sameValue(x->second, y->second, depth + 1)) return false;
    return true;
}

void copyDict(const rt::Dict& from, const rt::Dynamic& to, int depth);

// A copy that shares no container with the original. Called only on values the serialiser
// took, so there is no cycle.
rt::Dynamic deepCopy(const rt::Dynamic& value, int depth) {
    if (depth > kMaxDepth) return rt::Dynamic();
    switch (value.kind()) {
    case rt::Dynamic::Kind::Array: {
        rt::Array items;
        items.reserve(value.asArray().size());
        for (const rt::Dynamic& item : value.asArray())
            items.push_back(deepCopy(item, depth + 1));
        return rt::Dynamic::array(std::move(items));
    }
    case rt::Dynamic::Kind::Record: {
        rt::Dynamic copy = rt::Dynamic::record();
        copyDict(value.asRecord(), copy, depth);
        return copy;
    }
    case rt::Dynamic::Kind::Map: {
        rt::Dynamic copy = rt::Dynamic::map();
        copyDict(value.asMap(), copy, depth);
        return copy;
    }
    default:
        return value;
    }
}

void copyDict(const rt::Dict& from, const rt::Dynamic& to, int depth) {
    for (const auto& [key, item] : from)
        to.set(key, deepCopy(item, depth + 1));
}

} // namespace

Ref<SharedObject> SharedObject::getLocal(const std::optional<std::string>& name,
                                         const std::optional<std::string>& localPath) {
    const std::optional<std::string> path = normalLocalPath(localPath.value_or(""));
    if (!validName(name) || !path) throw Error("Error #2134: Cannot create SharedObject.");
    // Keyed by the file, so that two spellings of one name ("a/" and "a") are one object.
    const std::string file = (path->empty() ? "" : *path + "/") + fileName(*name);
    Registry& r = registry();
    // Every object handed out is written once more when the application exits.
    app::Application* application = app::Application::current();
    if (application && r.exitRegistered != application) {
        r.exitRegistered = application;
        application->addExitListener([](int) { SharedObject::flushAll(); });
    }
    if (auto found = r.byKey.find(file); found != r.byKey.end()) return found->second;

    auto object = make<SharedObject>();
    object->filePath_ = storageDirectory() / (file + ".sol");
    object->read();
    r.byKey.emplace(file, object);
    r.objects.push_back(object);
    return object;
}

void SharedObject::read() {
    data = rt::Dynamic::record();
    std::error_code ec;
    if (!std::filesystem::exists(filePath_, ec)) return;
    std::ifstream in(filePath_, std::ios::binary);
    std::stringstream text;
    if (in) text << in.rdbuf();
    if (!in) {
        TRACE("cannot read ", filePath_.string());
    } else {
        try {
            rt::Dynamic decoded = rt::Unserializer::run(text.str());
            if (!decoded.isRecord()) throw rt::Error("the file does not hold a record");
            data = decoded;
            onDisk_ = deepCopy(data, 0);
            return;
        } catch (const rt::Error& e) {
            TRACE("cannot decode ", filePath_.string(), ": ", e.message());
        }
    }
    // Keep the file we could not use for the player before a flush writes the name again.
    std::filesystem::path kept = filePath_;
    kept += ".bad";
    std::filesystem::rename(filePath_, kept, ec);
    if (ec) TRACE("cannot keep ", filePath_.string(), " as ", kept.string(), ": ", ec.message());
}

Int SharedObject::flush(Int) {
    if (isEmptyRecord(data) || sameValue(data, onDisk_, 0)) return FLUSHED;
    const std::string text = rt::Serializer::run(data);

    std::error_code ec;
    std::filesystem::create_directories(filePath_.parent_path(), ec);
    if (ec) return PENDING;
    if (rt::writeFileAtomically(filePath_, text, true)) return PENDING;
    onDisk_ = deepCopy(data, 0);
    return FLUSHED;
}

void SharedObject::flushAll() {
    for (const auto& object : registry().objects) {
        try {
            if (object->flush() != FLUSHED) TRACE("cannot write ", object->filePath_.string());
        } catch (const rt::Error& e) {
            TRACE("cannot write ", object->filePath_.string(), ": ", e.message());
        }
    }
}

std::filesystem::path SharedObject::storageDirectory() {
    if (registry().storageOverride) return *registry().storageOverride;
    const app::Application* application = app::Application::current();
    if (!application) return defaultStorageDirectory("", "");
    return defaultStorageDirectory(application->meta("company").value_or(""),
                                   application->meta("file").value_or(""));
}

void SharedObject::setStorageDirectory(std::optional<std::filesystem::path> directory) {
    registry().storageOverride = std::move(directory);
}

std::filesystem::path SharedObject::defaultStorageDirectory(const std::string& company,
                                                            const std::string& file) {
    std::filesystem::path base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && *home ? home : ".") / ".local" / "share";
    }
    return base / company / file;
}

void SharedObject::dropCache() {
    registry().objects.clear();
    registry().byKey.clear();
    registry().exitRegistered = nullptr;
}

} // namespace display
