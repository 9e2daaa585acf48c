#include "platform/display/SharedObject.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "platform/app/Application.h"
#include "platform/display/Error.h"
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

bool validName(const std::optional<std::string>& name) {
    if (!name || name->empty()) return false;
    static const std::string refused = " ~%&\\;:\"',<>?#";
    return name->find_first_of(refused) == std::string::npos;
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

// Writes the bytes to path, flushed to the disk; false on any failure.
bool writeDurably(const std::filesystem::path& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = std::fflush(file) == 0 && ok;
    ok = ::fsync(::fileno(file)) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

void syncDirectory(const std::filesystem::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

Ref<SharedObject> SharedObject::getLocal(const std::optional<std::string>& name,
                                         const std::optional<std::string>& localPath) {
    if (!validName(name)) throw Error("Error #2134: Cannot create SharedObject.");
    const std::string path = localPath.value_or("");
    const std::string key = path + "/" + *name;
    Registry& r = registry();
    // Every object handed out is written once more when the application exits.
    app::Application* application = app::Application::current();
    if (application && r.exitRegistered != application) {
        r.exitRegistered = application;
        application->addExitListener([](int) { SharedObject::flushAll(); });
    }
    if (auto found = r.byKey.find(key); found != r.byKey.end()) return found->second;

    auto object = make<SharedObject>();
    object->filePath_ = storageDirectory().string() + "/" + path + "/" + fileName(*name) + ".sol";
    object->read();
    r.byKey.emplace(key, object);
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
    if (isEmptyRecord(data)) return FLUSHED;
    const std::string text = rt::Serializer::run(data);

    std::error_code ec;
    const std::filesystem::path directory = filePath_.parent_path();
    std::filesystem::create_directories(directory, ec);
    if (ec) return PENDING;
    std::filesystem::path temporary = filePath_;
    temporary += ".tmp";
    if (!writeDurably(temporary, text)) {
        std::filesystem::remove(temporary, ec);
        return PENDING;
    }
    std::filesystem::rename(temporary, filePath_, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return PENDING;
    }
    syncDirectory(directory);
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
