#include "platform/display/SharedObject.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "platform/app/Application.h"
#include "platform/display/Error.h"
#include "platform/display/SaveWriter.h"
#include "runtime/AtomicWrite.h"
#include "runtime/Error.h"
#include "runtime/PlainData.h"
#include "runtime/RepeatTrace.h"
#include "runtime/Serializer.h"

namespace display {

namespace {

struct Registry {
    std::vector<Ref<SharedObject>> objects; // in order of first request
    std::unordered_map<std::string, Ref<SharedObject>> byKey;
    std::optional<std::filesystem::path> storageOverride;
    app::Application* exitRegistered = nullptr;     // the application whose exit flushes us
    std::vector<SharedObject::KeptAside> keptAside; // not yet told
    bool closing = false;                           // the application's exit flushed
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

// Brings copy (a deep copy of what was last handed over, null when none) to what data holds,
// changing only the top-level fields that differ: an unchanged one (the editor's copy when the
// volume changed) is compared, never copied again. Whether anything changed.
bool updateCopy(const rt::Dynamic& data, rt::Dynamic& copy) {
    const auto whole = [&] {
        if (rt::PlainData::same(data, copy)) return false;
        copy = rt::PlainData::copy(data);
        return true;
    };
    if (!data.isRecord() || !copy.isRecord()) return whole();
    const rt::Dict& fields = data.asRecord();
    const rt::Dict& old = copy.asRecord();
    // The same names in the same order, new ones after: the changed fields are replaced in
    // place. Any other change of names (rare) copies the whole record.
    if (fields.size() < old.size()) return whole();
    std::vector<std::pair<const std::string*, rt::Dynamic>> changes;
    auto at = old.begin();
    for (const auto& [key, value] : fields) {
        if (at == old.end()) {
            changes.emplace_back(&key, rt::PlainData::copy(value, 1));
            continue;
        }
        if (at->first != key) return whole();
        if (!rt::PlainData::same(value, at->second, 1))
            changes.emplace_back(&key, rt::PlainData::copy(value, 1));
        ++at;
    }
    for (auto& [key, value] : changes)
        copy.set(*key, std::move(value));
    return !changes.empty();
}

// ---- files kept aside

// A folder holding more entries than this is not looked through further: the copies kept
// are looked for among the first ones.
constexpr size_t kMaxFolderEntries = 100000;
constexpr std::uint64_t kMaxKeptNumber = 999999999;

struct KeptCopy {
    std::uint64_t number; // "<file>.bad" is 1, "<file>.bad-0007" is 7
    std::filesystem::path path;
};

std::filesystem::path keptName(const std::filesystem::path& file, std::uint64_t number) {
    std::filesystem::path kept = file;
    if (number <= 1) return kept += ".bad";
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".bad-%04llu", static_cast<unsigned long long>(number));
    return kept += suffix;
}

// The number a kept copy's name carries, or 0 for any other name.
std::uint64_t keptNumber(const std::string& name, const std::string& base) {
    const std::string prefix = base + ".bad";
    if (name.compare(0, prefix.size(), prefix) != 0) return 0;
    const std::string_view rest(name.data() + prefix.size(), name.size() - prefix.size());
    if (rest.empty()) return 1;
    if (rest.size() < 2 || rest.size() > 10 || rest[0] != '-') return 0;
    std::uint64_t number = 0;
    for (const char c : rest.substr(1)) {
        if (c < '0' || c > '9') return 0;
        number = number * 10 + std::uint64_t(c - '0');
    }
    return number >= 2 ? number : 0;
}

// The copies kept beside file, oldest (lowest number) first.
std::vector<KeptCopy> keptCopies(const std::filesystem::path& file) {
    std::vector<KeptCopy> copies;
    std::error_code ec;
    const std::string base = file.filename().string();
    std::filesystem::directory_iterator it(file.parent_path(), ec), end;
    for (size_t seen = 0; !ec && it != end && seen < kMaxFolderEntries; it.increment(ec), ++seen) {
        const std::uint64_t number = keptNumber(it->path().filename().string(), base);
        std::error_code typeError;
        if (number > 0 && it->is_regular_file(typeError)) copies.push_back({number, it->path()});
    }
    std::sort(copies.begin(), copies.end(),
              [](const KeptCopy& a, const KeptCopy& b) { return a.number < b.number; });
    return copies;
}

// Renames from to a name nothing holds yet: never over a file kept before.
std::error_code renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    const int error = errno;
    if (error != EINVAL && error != ENOSYS) return std::error_code(error, std::generic_category());
    // A file system without the flag: the name is checked just before.
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(to, ec)))
        return std::make_error_code(std::errc::file_exists);
    std::filesystem::rename(from, to, ec);
    return ec;
}

// The copies that go once a new one is kept beside those (oldest first): the first always
// stays, and of the others the latest, KEPT_ASIDE - 1 with the new one.
static_assert(SharedObject::KEPT_ASIDE >= 2, "the first copy and the new one are both kept");
void dropSurplusCopies(std::vector<KeptCopy> copies) {
    const size_t others = SharedObject::KEPT_ASIDE - 2; // besides the first and the new one
    if (copies.size() <= others + 1) return;
    for (size_t i = 1; i < copies.size() - others; ++i) {
        std::error_code ec;
        std::filesystem::remove(copies[i].path, ec);
        if (ec) TRACE("cannot remove the unreadable save ", copies[i].path.string(), ": ", ec.message());
    }
}

// Why a save that open() did not find cannot be reached, or empty when there is simply none
// yet: the save, or a folder on its way, is a link to a place that does not exist (a save kept
// on a disk that is not mounted), or something on its way is not a folder. Every write would
// fail there, and one that did not would put this run's defaults where the save was.
std::string unreachableWhy(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    // lstat follows every part but the last: the deepest part it finds is where the way ends.
    for (fs::path at = path; !at.empty(); at = at.parent_path()) {
        struct stat link {};
        if (::lstat(at.c_str(), &link) != 0) {
            if (at == at.parent_path()) return {};
            continue;
        }
        struct stat target {};
        if (::stat(at.c_str(), &target) != 0) {
            const int error = errno;
            std::error_code ec;
            const fs::path to = fs::read_symlink(at, ec);
            // A link to a save not written yet, in a folder that is there, is written through.
            const fs::path toFolder = (to.is_absolute() ? to : at.parent_path() / to).parent_path();
            if (at == path && error == ENOENT && fs::is_directory(toFolder, ec)) return {};
            return (at == path ? std::string("it is a link to ")
                               : at.string() + " on its way is a link to ") +
                   to.string() + ", which cannot be reached (" + std::generic_category().message(error) + ")";
        }
        if (at != path && !S_ISDIR(target.st_mode)) return at.string() + " on its way is not a folder";
        return {};
    }
    return {};
}

// Reads the save at path into text. Returns nullopt when read, an empty reason when there is
// no save, else why it cannot be used; unreachable tells a save that cannot be reached from
// one that can be moved aside. Only a regular file (a link to one included) is read, and never
// past MAX_FILE_BYTES: a larger one is refused by its size before anything is allocated, one
// that grows meanwhile once it passes the bound.
std::optional<std::string> readSave(const std::filesystem::path& path, std::string& text, bool& unreachable) {
    // Not blocking: a named pipe at the save's name must not hold the start.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            std::string why = unreachableWhy(path);
            unreachable = !why.empty();
            return why;
        }
        return "it cannot be opened: " + std::generic_category().message(error);
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return "it cannot be read: " + std::generic_category().message(errno);
    if (!S_ISREG(info.st_mode)) return "it is not a file";
    const auto tooLarge = [](std::uint64_t bytes) {
        return "it is " + std::to_string(bytes) + " bytes, over the " +
               std::to_string(SharedObject::MAX_FILE_BYTES) + " a save may hold";
    };
    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    if (size > SharedObject::MAX_FILE_BYTES) return tooLarge(size);
    text.reserve(static_cast<size_t>(size));
    constexpr std::uint64_t kChunk = 64 * 1024;
    for (;;) {
        // One byte past the bound is asked for at most, so that a longer file shows as such.
        const size_t have = text.size();
        const size_t ask = static_cast<size_t>(std::min(kChunk, SharedObject::MAX_FILE_BYTES + 1 - have));
        text.resize(have + ask);
        const ssize_t n = ::read(fd, text.data() + have, ask);
        if (n < 0 && errno == EINTR) {
            text.resize(have);
            continue;
        }
        if (n < 0) {
            const int error = errno;
            text.clear();
            return "it cannot be read: " + std::generic_category().message(error);
        }
        text.resize(have + static_cast<size_t>(n));
        if (text.size() > SharedObject::MAX_FILE_BYTES) {
            text.clear();
            return "it grew while read past the " + std::to_string(SharedObject::MAX_FILE_BYTES) +
                   " bytes a save may hold";
        }
        if (n == 0) return std::nullopt;
    }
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
        application->addExitListener([](int) { SharedObject::flushAll(true); });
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
    // What an earlier run's end cut: its temporaries, in the writer's folder.
    if (const int cleared = rt::clearTemporaries(filePath_, SaveWriter::TEMPORARY_FOLDER))
        TRACE("removed ", cleared, " temporar", cleared == 1 ? "y" : "ies", " of unfinished writes beside ",
              filePath_.string());
    std::string text;
    bool unreachable = false;
    if (std::optional<std::string> why = readSave(filePath_, text, unreachable)) {
        if (why->empty()) return; // no save yet
        TRACE("cannot read ", filePath_.string(), ": ", *why);
        if (unreachable) {
            // Not moved: the place it names may come back (a disk mounted again) with the save.
            holdsUnreadable_ = true;
            TRACE(filePath_.string(), " is left as it is and not written over in this run");
            registry().keptAside.push_back(
                {filePath_,
                 {},
                 std::move(*why),
                 "the place it names may come back, as a disk mounted again does"});
            return;
        }
        keepAside(std::move(*why));
        return;
    }
    std::string why = "it does not decode";
    try {
        rt::Dynamic decoded = rt::Unserializer::run(text, rt::kSaveReadBound);
        if (!decoded.isRecord()) throw rt::Error("the file does not hold a record");
        data = decoded;
        handed_ = rt::PlainData::copy(data);
        return;
    } catch (const rt::SerialBoundError& e) {
        TRACE("cannot decode ", filePath_.string(), ": ", e.message());
        why = "it holds " + e.why() + ", past what a save may hold";
    } catch (const rt::Error& e) {
        TRACE("cannot decode ", filePath_.string(), ": ", e.message());
    }
    text = std::string(); // the text's memory goes before the copy is moved aside
    keepAside(std::move(why));
}

void SharedObject::keepAside(std::string why) {
    // Kept for the player before a flush writes the name again; a name held by an earlier
    // unreadable save stays that save's. The copies go only once this one is kept.
    std::vector<KeptCopy> copies = keptCopies(filePath_);
    const std::uint64_t first = copies.empty() ? 1 : copies.back().number + 1;
    std::filesystem::path kept;
    std::string whyNotMoved;
    if (first > kMaxKeptNumber) {
        whyNotMoved = "no name is left for it: " + keptName(filePath_, kMaxKeptNumber).filename().string() +
                      " is the last a kept save may take";
    } else {
        // Another run of the game may take a name at the same moment: the next one is tried.
        std::error_code ec;
        for (std::uint64_t number = first; number <= kMaxKeptNumber && number < first + 16; ++number) {
            ec = renameNoReplace(filePath_, keptName(filePath_, number));
            if (!ec) {
                kept = keptName(filePath_, number);
                break;
            }
            if (ec != std::errc::file_exists) break;
        }
        if (kept.empty())
            whyNotMoved = ec == std::errc::file_exists ? "the names it could take are held" : ec.message();
    }
    if (kept.empty()) {
        holdsUnreadable_ = true;
        TRACE("cannot keep ", filePath_.string(), " aside: ", whyNotMoved,
              "; it is left as it is and not written over in this run");
    } else {
        TRACE("kept the unreadable save ", filePath_.string(), " as ", kept.string());
        dropSurplusCopies(std::move(copies));
    }
    registry().keptAside.push_back({filePath_, kept, std::move(why), std::move(whyNotMoved)});
}

Int SharedObject::flush(Int) {
    if (isEmptyRecord(data)) return FLUSHED;
    // Each failure is traced where it is known, once for a run of failed flushes (menus flush
    // every frame); a write that succeeds again says how often it failed.
    if (holdsUnreadable_) {
        if (rt::PlainData::same(data, handed_)) return FLUSHED;
        TRACE_REPEAT(failures_, "cannot write ", filePath_.string(),
                     ": the save there did not read and is left as it is in this run");
        return PENDING;
    }
    SaveWriter& writer = SaveWriter::instance();
    const bool failed = writer.failed(filePath_);
    const bool changed = updateCopy(data, handed_);
    if (!changed && !failed) return FLUSHED;
    if (changed) {
        try {
            // What the writer refuses (past kSaveWriteBound) is not written: the last good file stays.
            handedText_ = std::make_shared<const rt::SerialText>(
                rt::Serializer::pieces(handed_, longStrings_, rt::kSaveWriteBound));
        } catch (const rt::Error& e) {
            // Nothing was handed over: the next flush makes the text again (and refuses it again).
            handed_ = rt::Dynamic();
            TRACE_REPEAT(failures_, "cannot write ", filePath_.string(), ": ", e.message());
            throw rt::Error("Cannot write " + filePath_.string() + ": " + e.message());
        }
        failures_.end();
    }
    // After a failure the same text goes again, once the writer is done with the last one.
    if (handedText_ && (changed || !writer.busy(filePath_)))
        writer.write(filePath_, handedText_, {!closing(), true});
    return failed ? PENDING : FLUSHED;
}

void SharedObject::flushAll(bool closing) {
    if (closing) {
        registry().closing = true;
        SaveWriter::instance().closing();
    }
    for (const auto& object : registry().objects) {
        try {
            if (object->flush() != FLUSHED) TRACE("cannot write ", object->filePath_.string());
        } catch (const rt::Error& e) {
            TRACE(e.message());
        }
    }
}

bool SharedObject::writing() const {
    return SaveWriter::instance().busy(filePath_);
}

bool SharedObject::writeFailed() const {
    return SaveWriter::instance().failed(filePath_);
}

bool SharedObject::waitForWrites(std::chrono::steady_clock::time_point deadline) {
    return SaveWriter::instance().waitUntilIdle(deadline);
}

bool SharedObject::waitForWrites() {
    return waitForWrites(std::chrono::steady_clock::now() + std::chrono::minutes(3));
}

bool SharedObject::closing() {
    return registry().closing;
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

std::vector<SharedObject::KeptAside> SharedObject::takeKeptAside() {
    std::vector<KeptAside> taken = std::move(registry().keptAside);
    registry().keptAside.clear();
    return taken;
}

void SharedObject::dropCache() {
    if (!waitForWrites()) TRACE("the saves' writes did not end in minutes");
    registry().closing = false;
    SaveWriter::instance().reopen();
    registry().keptAside.clear();
    registry().objects.clear();
    registry().byKey.clear();
    registry().exitRegistered = nullptr;
}

} // namespace display
