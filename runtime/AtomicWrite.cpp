#include "runtime/AtomicWrite.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <signal.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace rt {

namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// How the new file is made: in place (a device), or fresh with the replaced file's mode and
// owner.
struct Creation {
    int flags = 0;
    bool keep = false; // mode and owner below are the old file's
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

// Writes all of pieces to fd.
std::error_code writePieces(int fd, const BytePieces& pieces, const AtomicWriteOptions& options) {
    const auto sync = [&] { return options.sync && !(options.stopSyncing && options.stopSyncing->load()); };
    // A synced file goes to the disk a piece at a time as it is written: a thread waiting for
    // the disk cannot be stopped, so the process that ends meanwhile (a close's limit) waits for
    // one piece at most, not for the whole file's flush.
    constexpr size_t kSyncedPiece = size_t{1} << 20;
    off_t written = 0;
    for (std::string_view bytes = pieces(); !bytes.empty(); bytes = pieces()) {
        while (!bytes.empty()) {
            const bool synced = sync();
            const ssize_t n =
                ::write(fd, bytes.data(), synced ? std::min(bytes.size(), kSyncedPiece) : bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return n < 0 ? lastError() : std::make_error_code(std::errc::no_space_on_device);
            bytes.remove_prefix(static_cast<size_t>(n));
            if (synced)
                ::sync_file_range(fd, written, n,
                                  SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                      SYNC_FILE_RANGE_WAIT_AFTER);
            written += n;
        }
    }
    return {};
}

// Opens path (relative to the folder at, or AT_FDCWD) and writes all of pieces; created tells
// whether the file was opened (and so may need removing).
std::error_code writeAll(int at, const std::filesystem::path& path, const BytePieces& pieces,
                         const AtomicWriteOptions& options, const Creation& how, bool& created) {
    const auto step = [&](std::string_view name) {
        if (options.step) options.step(name);
    };
    step("create");
    const int fd = ::openat(at, path.c_str(), how.flags | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return lastError();
    created = true;
    std::error_code ec;
    if (how.keep) {
        // The owner first: a change of owner clears the set-id bits the mode then restores.
        // Only root may give a file away; the group is kept where the user belongs to it.
        if (::fchown(fd, how.owner, how.group) != 0) (void)!::fchown(fd, static_cast<uid_t>(-1), how.group);
        if (::fchmod(fd, how.mode) != 0) ec = lastError();
    }
    step("write");
    if (!ec) ec = writePieces(fd, pieces, options);
    if (!ec && options.sync && !(options.stopSyncing && options.stopSyncing->load())) {
        step("sync");
        if (::fsync(fd) != 0) ec = lastError();
    }
    if (::close(fd) != 0 && !ec) ec = lastError();
    return ec;
}

// Pieces of one run of bytes.
BytePieces onePiece(std::string_view bytes) {
    return [bytes, given = false]() mutable {
        if (given) return std::string_view();
        given = true;
        return bytes;
    };
}

void syncDirectory(const std::filesystem::path& directory) {
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The files being replaced by this process, each with the thread that holds it and how often.
struct WriteLocks {
    std::mutex mutex;
    std::condition_variable released;
    std::map<std::string, std::pair<std::thread::id, int>> held;
};

WriteLocks& writeLocks() {
    static auto* locks = new WriteLocks(); // outlives every writer, also at exit
    return *locks;
}

std::string lockKey(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::path key = std::filesystem::weakly_canonical(file, ec);
    if (ec) key = std::filesystem::absolute(file, ec).lexically_normal();
    return ec ? file.string() : key.string();
}

// A folder of the writer's own inside folder: made when missing, opened only when it is a real
// folder (no link) that this user owns. Returns its descriptor, or -1 with ec set.
int openTemporaryFolder(const std::filesystem::path& folder, const std::string& name, bool make,
                        std::error_code& ec) {
    const std::filesystem::path path = (folder.empty() ? std::filesystem::path(".") : folder) / name;
    if (make && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        ec = lastError();
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ec = lastError();
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        ec = std::make_error_code(std::errc::permission_denied);
        return -1;
    }
    return fd;
}

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// The process id a temporary's name carries ("<file name>.<process id>.tmp"), or 0 for any
// other name.
pid_t temporaryOwner(std::string_view name) {
    constexpr std::string_view kEnd = ".tmp";
    if (name.size() <= kEnd.size() || name.substr(name.size() - kEnd.size()) != kEnd) return 0;
    name.remove_suffix(kEnd.size());
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return 0;
    const std::string_view digits = name.substr(dot + 1);
    if (digits.empty() || digits.size() > 9) return 0;
    pid_t pid = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

} // namespace

std::filesystem::path temporaryBeside(const std::filesystem::path& path) {
    std::string suffix = std::to_string(::getpid());
    suffix.insert(suffix.begin(), '.');
    suffix.append(".tmp");
    std::filesystem::path temporary = path;
    temporary += suffix;
    return temporary;
}

FileWriteLock::FileWriteLock(const std::filesystem::path& file) : key_(lockKey(file)) {
    WriteLocks& locks = writeLocks();
    std::unique_lock<std::mutex> lock(locks.mutex);
    const std::thread::id me = std::this_thread::get_id();
    locks.released.wait(lock, [&] {
        const auto found = locks.held.find(key_);
        return found == locks.held.end() || found->second.first == me;
    });
    auto& [owner, depth] = locks.held[key_];
    owner = me;
    ++depth;
}

FileWriteLock::~FileWriteLock() {
    WriteLocks& locks = writeLocks();
    {
        std::lock_guard<std::mutex> lock(locks.mutex);
        const auto found = locks.held.find(key_);
        if (found == locks.held.end() || --found->second.second > 0) return;
        locks.held.erase(found);
    }
    locks.released.notify_all();
}

std::filesystem::path resolveLinks(const std::filesystem::path& path, std::error_code& ec) {
    namespace fs = std::filesystem;
    ec.clear();
    fs::path at = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code statusEc;
        if (!fs::is_symlink(fs::symlink_status(at, statusEc))) return at;
        const fs::path to = fs::read_symlink(at, ec);
        if (ec) return {};
        at = to.is_absolute() ? to : at.parent_path() / to;
    }
    ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return {};
}

std::error_code writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, bool sync) {
    AtomicWriteOptions options;
    options.sync = sync;
    return writeFileAtomically(path, onePiece(bytes), options);
}

std::error_code writeFileAtomically(const std::filesystem::path& path, const BytePieces& pieces,
                                    const AtomicWriteOptions& options) {
    const auto step = [&](std::string_view name) {
        if (options.step) options.step(name);
    };
    bool created = false;
    std::error_code ec;
    const std::filesystem::path target = resolveLinks(path, ec);
    if (ec) return ec;
    const FileWriteLock turn(target);
    Creation how;
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode)) {
            // Never waits for a reader: a named pipe with none fails at once.
            how.flags = O_TRUNC | O_NONBLOCK;
            return writeAll(AT_FDCWD, target, pieces, options, how, created);
        }
        how.keep = true;
        how.mode = old.st_mode & 07777;
        how.owner = old.st_uid;
        how.group = old.st_gid;
    }

    FdCloser folder{AT_FDCWD};
    std::filesystem::path temporary = temporaryBeside(target);
    const bool ownFolder = !options.temporaryFolder.empty();
    if (ownFolder) temporary = temporary.filename();
    how.flags = O_CREAT | O_EXCL | O_NOFOLLOW;
    // A folder of the writer's own that an emptied folder's removal took meanwhile is made again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (ownFolder) {
            step("folder");
            if (folder.fd >= 0) ::close(folder.fd);
            folder.fd = openTemporaryFolder(target.parent_path(), options.temporaryFolder, true, ec);
            if (folder.fd < 0) return ec;
        }
        // A temporary file left by a save that was killed is made anew: whatever it is (a
        // read-only file, a link elsewhere) nothing is written through it.
        if (::unlinkat(folder.fd, temporary.c_str(), 0) != 0 && errno != ENOENT) return lastError();
        ec = writeAll(folder.fd, temporary, pieces, options, how, created);
        if (!ownFolder || created || ec != std::errc::no_such_file_or_directory) break;
    }
    if (!ec) {
        step("rename");
        if (::renameat(folder.fd, temporary.c_str(), AT_FDCWD, target.c_str()) != 0) ec = lastError();
    }
    if (ec && created) ::unlinkat(folder.fd, temporary.c_str(), 0);
    // The folder goes once empty (another file's write may still use it: then it stays).
    if (ownFolder)
        ::unlinkat(AT_FDCWD, (target.parent_path() / options.temporaryFolder).c_str(), AT_REMOVEDIR);
    if (ec) return ec;
    if (options.sync && !(options.stopSyncing && options.stopSyncing->load())) {
        step("sync folder");
        syncDirectory(target.parent_path());
    }
    return {};
}

int clearTemporaries(const std::filesystem::path& path, const std::string& temporaryFolder) {
    std::error_code ec;
    const std::filesystem::path target = resolveLinks(path, ec);
    if (ec || temporaryFolder.empty()) return 0;
    const FdCloser folder{openTemporaryFolder(target.parent_path(), temporaryFolder, false, ec)};
    if (folder.fd < 0) return 0;
    const int listing = ::dup(folder.fd);
    if (listing < 0) return 0;
    DIR* entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return 0;
    }
    // A folder that holds more than this is not looked through further.
    constexpr int kMaxEntries = 10000;
    std::vector<std::string> gone;
    int seen = 0;
    for (const dirent* entry = ::readdir(entries); entry && seen < kMaxEntries;
         entry = ::readdir(entries), ++seen) {
        const std::string name = entry->d_name;
        const pid_t owner = temporaryOwner(name);
        // A temporary of a run still going (another game's, or this one's) is its writer's.
        if (owner <= 0 || owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        if (::fstatat(folder.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        gone.push_back(name);
    }
    ::closedir(entries);
    int removed = 0;
    for (const std::string& name : gone)
        if (::unlinkat(folder.fd, name.c_str(), 0) == 0) ++removed;
    // Another file's write may have a temporary there: then the folder stays.
    ::unlinkat(AT_FDCWD, (target.parent_path() / temporaryFolder).c_str(), AT_REMOVEDIR);
    return removed;
}

} // namespace rt
