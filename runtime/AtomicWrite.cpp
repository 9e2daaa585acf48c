#include "runtime/AtomicWrite.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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

// Opens path and writes all of bytes; created tells whether the file was opened (and so may
// need removing).
std::error_code writeAll(const std::filesystem::path& path, std::string_view bytes, bool sync,
                         const Creation& how, bool& created) {
    const int fd = ::open(path.c_str(), how.flags | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return lastError();
    created = true;
    std::error_code ec;
    if (how.keep) {
        // The owner first: a change of owner clears the set-id bits the mode then restores.
        // Only root may give a file away; the group is kept where the user belongs to it.
        if (::fchown(fd, how.owner, how.group) != 0) (void)!::fchown(fd, static_cast<uid_t>(-1), how.group);
        if (::fchmod(fd, how.mode) != 0) ec = lastError();
    }
    // A synced file goes to the disk a piece at a time as it is written: a thread waiting for
    // the disk cannot be stopped, so the process that ends meanwhile (a close's limit) waits for
    // one piece at most, not for the whole file's flush.
    constexpr size_t kSyncedPiece = size_t{1} << 20;
    off_t written = 0;
    while (!ec && !bytes.empty()) {
        const ssize_t n =
            ::write(fd, bytes.data(), sync ? std::min(bytes.size(), kSyncedPiece) : bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ec = n < 0 ? lastError() : std::make_error_code(std::errc::no_space_on_device);
            break;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
        if (sync)
            ::sync_file_range(fd, written, n,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                  SYNC_FILE_RANGE_WAIT_AFTER);
        written += n;
    }
    if (!ec && sync && ::fsync(fd) != 0) ec = lastError();
    if (::close(fd) != 0 && !ec) ec = lastError();
    return ec;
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
            return writeAll(target, bytes, sync, how, created);
        }
        how.keep = true;
        how.mode = old.st_mode & 07777;
        how.owner = old.st_uid;
        how.group = old.st_gid;
    }

    const std::filesystem::path temporary = temporaryBeside(target);
    // A temporary file left by a save that was killed is made anew: whatever it is (a
    // read-only file, a link elsewhere) nothing is written through it.
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return lastError();
    how.flags = O_CREAT | O_EXCL | O_NOFOLLOW;
    ec = writeAll(temporary, bytes, sync, how, created);
    if (!ec) std::filesystem::rename(temporary, target, ec);
    if (ec) {
        std::error_code ignored;
        if (created) std::filesystem::remove(temporary, ignored);
        return ec;
    }
    if (sync) syncDirectory(target.parent_path());
    return {};
}

} // namespace rt
