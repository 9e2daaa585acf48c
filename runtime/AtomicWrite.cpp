#include "runtime/AtomicWrite.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <signal.h>
#include <sys/random.h>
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

// Gives the new file the old one's mode and owner and writes all of pieces to fd, synced when
// asked; fd stays open.
std::error_code fillFile(int fd, const BytePieces& pieces, const AtomicWriteOptions& options,
                         const Creation& how) {
    std::error_code ec;
    if (how.keep) {
        // The owner first: a change of owner clears the set-id bits the mode then restores.
        // Only root may give a file away; the group is kept where the user belongs to it.
        if (::fchown(fd, how.owner, how.group) != 0) (void)!::fchown(fd, static_cast<uid_t>(-1), how.group);
        if (::fchmod(fd, how.mode) != 0) ec = lastError();
    }
    if (options.step) options.step("write");
    if (!ec) ec = writePieces(fd, pieces, options);
    if (!ec && options.sync && !(options.stopSyncing && options.stopSyncing->load())) {
        if (options.step) options.step("sync");
        if (::fsync(fd) != 0) ec = lastError();
    }
    return ec;
}

// Writes all of pieces to a file that is not a regular one (a device), in place.
std::error_code writeInPlace(const std::filesystem::path& path, const BytePieces& pieces,
                             const AtomicWriteOptions& options) {
    if (options.step) options.step("create");
    // Never waits for a reader: a named pipe with none fails at once.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return lastError();
    std::error_code ec = fillFile(fd, pieces, options, Creation{});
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

// Whether the folder open at fd lies on the same mount as the folder at parent: by the kernel's
// mount ids where it gives them, else by device.
bool sameMount(int fd, const std::filesystem::path& parent) {
    struct statx mine {
    }, theirs{};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &mine) != 0 ||
        ::statx(AT_FDCWD, parent.c_str(), 0, STATX_MNT_ID, &theirs) != 0)
        return false;
    if ((mine.stx_mask & theirs.stx_mask & STATX_MNT_ID) != 0) return mine.stx_mnt_id == theirs.stx_mnt_id;
    return mine.stx_dev_major == theirs.stx_dev_major && mine.stx_dev_minor == theirs.stx_dev_minor;
}

// A folder of the writer's own inside folder: made when missing, opened only when it is a real
// folder (no link) that this user owns and can write. Returns its descriptor, or -1 with ec set
// (no_such_file_or_directory when nothing holds the name: it was removed meanwhile, or the file's
// own folder is missing).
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
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        ::faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        ::close(fd);
        ec = std::make_error_code(std::errc::permission_denied);
        return -1;
    }
    // A temporary there must be renamed over the file: a folder mounted from elsewhere (another
    // file system, or a bind mount of this one) would fail every rename.
    if (!sameMount(fd, folder.empty() ? std::filesystem::path(".") : folder)) {
        ::close(fd);
        ec = std::make_error_code(std::errc::cross_device_link);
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

// The process id an older version's temporary name carries ("<file name>.<process id>.tmp"),
// or 0 for any other name.
pid_t olderTemporaryOwner(std::string_view name) {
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

constexpr size_t kRandomDigits = 16;

// Whether name is a temporary's: "<file name>.<16 hex digits>.tmp".
bool isTemporaryName(std::string_view name) {
    constexpr std::string_view kEnd = ".tmp";
    if (name.size() < 1 + 1 + kRandomDigits + kEnd.size() || name.substr(name.size() - kEnd.size()) != kEnd)
        return false;
    name.remove_suffix(kEnd.size());
    const std::string_view digits = name.substr(name.size() - kRandomDigits);
    return name[name.size() - kRandomDigits - 1] == '.' &&
           std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

struct RandomSource {
    std::mutex mutex;
    TemporaryRandom random;
};

RandomSource& randomSource() {
    static auto* source = new RandomSource(); // outlives every writer, also at exit
    return *source;
}

// The random part of a temporary's name.
std::string randomPart() {
    std::uint64_t value = 0;
    bool drawn = false;
    {
        RandomSource& source = randomSource();
        std::lock_guard<std::mutex> lock(source.mutex);
        if (source.random) {
            value = source.random();
            drawn = true;
        }
    }
    if (!drawn && ::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
        // Before the kernel's pool is ready (early at boot): only how often a name is taken
        // depends on this part (a taken one is passed over), so the time and a count do.
        static std::atomic<std::uint64_t> count{0};
        value = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) *
                    0x9E3779B97F4A7C15ull ^
                (count.fetch_add(1) << 40) ^ static_cast<std::uint64_t>(::getpid());
    }
    char digits[kRandomDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
    return digits;
}

// "<base>.<random part>.tmp", built by appending: GCC 12 at -O3 takes a string built in front of
// a temporary one ("." + part) for an overlapping copy of impossible size, and warns.
std::string temporaryName(std::string_view base) {
    std::string name(base);
    name += '.';
    name += randomPart();
    name += ".tmp";
    return name;
}

// Takes the lock of the whole file on fd's open file description without waiting (F_WRLCK for
// a writer, F_RDLCK for a clearer's look): 0, or why not.
int lockWhole(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Makes a temporary of the writer's own for the file named base (relative to the folder at, or
// AT_FDCWD): a fresh name created exclusively, and locked before anything is written. Sets name
// and returns the descriptor, or -1 with ec set.
int createTemporary(int at, const std::string& base, std::string& name, std::error_code& ec) {
    // A name is taken only by a stand-in drawing the same digits; a few draws pass those.
    constexpr int kDraws = 16;
    ec = std::make_error_code(std::errc::file_exists);
    for (int draw = 0; draw < kDraws; ++draw) {
        name = temporaryName(base);
        const int fd = ::openat(at, name.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0666);
        if (fd < 0) {
            ec = lastError();
            if (errno == EEXIST) continue;
            return -1;
        }
        // A file system without these locks writes unlocked: its clearTemporaries cannot take a
        // lock either, and so removes none.
        const int locked = lockWhole(fd, F_WRLCK);
        struct stat mine {};
        if (::fstat(fd, &mine) != 0) {
            ec = lastError();
            ::close(fd);
            ::unlinkat(at, name.c_str(), 0);
            return -1;
        }
        if ((locked != EAGAIN && locked != EACCES) && mine.st_nlink > 0) {
            ec.clear();
            return fd;
        }
        // Another start's clearTemporaries met it in the instant before the lock and took it for
        // a cut write's: it is removed (by that one, or here while it still is this one) and
        // another name drawn.
        struct stat named {};
        if (mine.st_nlink > 0 && ::fstatat(at, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(mine, named))
            ::unlinkat(at, name.c_str(), 0);
        ::close(fd);
        ec = std::make_error_code(std::errc::file_exists);
    }
    return -1;
}

// Removes the files of the folder at (a descriptor) that ours says are a writer's temporaries
// and that a cut write left: regular files only (never through a link, a device never opened)
// whose lock no writer holds. Returns how many went.
int removeCutTemporaries(int at, const std::function<bool(const std::string&)>& ours) {
    const int listing = ::dup(at);
    if (listing < 0) return 0;
    DIR* entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return 0;
    }
    // A folder that holds more than this is not looked through further.
    constexpr int kMaxEntries = 10000;
    std::vector<std::string> named;
    int seen = 0;
    for (const dirent* entry = ::readdir(entries); entry && seen < kMaxEntries;
         entry = ::readdir(entries), ++seen) {
        std::string name = entry->d_name;
        if (ours(name)) named.push_back(std::move(name));
    }
    ::closedir(entries);
    int removed = 0;
    for (const std::string& name : named) {
        struct stat before {};
        if (::fstatat(at, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(before.st_mode))
            continue;
        const FdCloser file{::openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
        struct stat opened {};
        if (file.fd < 0 || ::fstat(file.fd, &opened) != 0 || !sameFile(before, opened)) continue;
        // A live writer holds its temporary's lock until its rename, whatever process it is: a
        // temporary whose lock can be taken is one a cut write left.
        if (lockWhole(file.fd, F_RDLCK) != 0) continue;
        struct stat now {};
        if (::fstatat(at, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(opened, now)) continue;
        if (::unlinkat(at, name.c_str(), 0) == 0) ++removed;
    }
    return removed;
}

} // namespace

std::filesystem::path temporaryBeside(const std::filesystem::path& path) {
    std::filesystem::path temporary = path;
    temporary += temporaryName({});
    return temporary;
}

TemporaryRandom setTemporaryRandom(TemporaryRandom random) {
    RandomSource& source = randomSource();
    std::lock_guard<std::mutex> lock(source.mutex);
    std::swap(source.random, random);
    return random;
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
    std::error_code ec;
    const std::filesystem::path target = resolveLinks(path, ec);
    if (ec) return ec;
    const FileWriteLock turn(target);
    Creation how;
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode)) return writeInPlace(target, pieces, options);
        how.keep = true;
        how.mode = old.st_mode & 07777;
        how.owner = old.st_uid;
        how.group = old.st_gid;
    }

    const std::filesystem::path parent = target.parent_path();
    FdCloser folder{AT_FDCWD};
    std::string temporary; // relative to folder
    int fd = -1;
    bool inFolder = false; // the temporary's place is settled in the writer's own folder
    if (options.folderRefused) options.folderRefused->clear();
    // Another write's removal of the emptied folder may take it between its making and the
    // temporary's: it is made again, a few times, then the temporary goes beside the file.
    constexpr int kFolderAttempts = 4;
    for (int attempt = 0; !options.temporaryFolder.empty() && attempt < kFolderAttempts; ++attempt) {
        step("folder");
        if (folder.fd >= 0) ::close(folder.fd);
        std::error_code refused;
        folder.fd = openTemporaryFolder(parent, options.temporaryFolder, true, refused);
        if (folder.fd < 0) {
            folder.fd = AT_FDCWD;
            if (refused == std::errc::no_such_file_or_directory) continue;
            // Whatever holds its name stays as it is: the temporary goes beside the file.
            if (options.folderRefused) *options.folderRefused = refused;
            break;
        }
        step("create");
        fd = createTemporary(folder.fd, target.filename().string(), temporary, ec);
        if (fd >= 0 || ec != std::errc::no_such_file_or_directory) {
            inFolder = true;
            break;
        }
    }
    if (!inFolder) {
        if (folder.fd >= 0) ::close(folder.fd);
        folder.fd = AT_FDCWD;
        step("create");
        fd = createTemporary(AT_FDCWD, target.string(), temporary, ec);
    }
    if (fd < 0) return ec;
    // The lock belongs to the open file: a second descriptor holds it past the checked close,
    // until the rename is done.
    const FdCloser held{::fcntl(fd, F_DUPFD_CLOEXEC, 0)};
    if (held.fd < 0) ec = lastError();
    if (!ec) ec = fillFile(fd, pieces, options, how);
    if (::close(fd) != 0 && !ec) ec = lastError();
    if (!ec) {
        step("rename");
        if (::renameat(folder.fd, temporary.c_str(), AT_FDCWD, target.c_str()) != 0) ec = lastError();
    }
    if (ec) ::unlinkat(folder.fd, temporary.c_str(), 0);
    // The folder goes once empty (another file's write may still use it: then it stays).
    if (inFolder) ::unlinkat(AT_FDCWD, (parent / options.temporaryFolder).c_str(), AT_REMOVEDIR);
    if (ec) return ec;
    if (options.sync && !(options.stopSyncing && options.stopSyncing->load())) {
        step("sync folder");
        syncDirectory(parent);
    }
    return {};
}

int clearTemporaries(const std::filesystem::path& path, const std::string& temporaryFolder) {
    std::error_code ec;
    const std::filesystem::path target = resolveLinks(path, ec);
    if (ec) return 0;
    int removed = 0;
    if (!temporaryFolder.empty()) {
        const FdCloser folder{openTemporaryFolder(target.parent_path(), temporaryFolder, false, ec)};
        if (folder.fd >= 0) {
            removed += removeCutTemporaries(folder.fd, [](const std::string& name) {
                if (isTemporaryName(name)) return true;
                // An older version's temporary: its writer took no lock, so one of a process that
                // runs here (this one, or another game) is left to it.
                const pid_t owner = olderTemporaryOwner(name);
                return owner > 0 && owner != ::getpid() && ::kill(owner, 0) != 0 && errno == ESRCH;
            });
            // Another file's write may have a temporary there: then the folder stays.
            ::unlinkat(AT_FDCWD, (target.parent_path() / temporaryFolder).c_str(), AT_REMOVEDIR);
        }
    }
    // A write whose folder was not usable made its temporary beside the file: only this file's
    // are looked at there, among whatever else the folder holds.
    const std::filesystem::path parent = target.parent_path().empty() ? "." : target.parent_path();
    const FdCloser beside{::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (beside.fd >= 0) {
        const std::string prefix = target.filename().string() + ".";
        removed += removeCutTemporaries(beside.fd, [&](const std::string& name) {
            return name.size() == prefix.size() + kRandomDigits + 4 &&
                   name.compare(0, prefix.size(), prefix) == 0 && isTemporaryName(name);
        });
    }
    return removed;
}

} // namespace rt
