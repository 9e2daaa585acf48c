#pragma once
// Writing a whole file so that a failure never leaves it half written and is never taken
// for success. The one way every writer of files (saves, PNG files, the asset generator)
// puts bytes on the disk.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace rt {

// Writes bytes to a temporary file of its own beside path, closes it, checking every step, and
// only then renames it over path: until the new file is complete the old one stays whole. The
// temporary's name is one no other process holds (see temporaryBeside): it is created
// exclusively, and it is locked for the whole write, so that a clearTemporaries of another
// process (another run in another process id space as well) tells it from one a killed write
// left. A write removes nothing but the temporary it made. Writes of one file from this
// process take turns (FileWriteLock). The new file keeps the old one's mode and, where the
// user may set them, its owner and group; a path that is a symbolic link replaces the file the
// link names, the link staying. With sync the data and the rename are also flushed to the disk
// (saves that must survive a power cut). A path naming something other than a regular file (a
// device such as /dev/full) cannot be replaced and is written in place, with the same checks; a
// named pipe without a reader fails instead of waiting. Returns the first failure (a full disk,
// a failed close, a missing folder), or no error; after a failure no temporary file is left
// behind.
std::error_code writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                    bool sync = false);

// A file's bytes handed out a piece at a time: each call gives the next piece (valid until the
// next call), an empty one once every piece is given.
using BytePieces = std::function<std::string_view()>;

// How writeFileAtomically writes.
struct AtomicWriteOptions {
    // The data and the rename are also flushed to the disk (saves that must survive a power cut).
    bool sync = false;
    // When set (the process is about to end), a synced write goes on without syncing what is
    // left: the file reaches the page cache, which outlives the process, sooner.
    const std::atomic<bool>* stopSyncing = nullptr;
    // When set, the temporary file is made in a folder of this name inside the file's own
    // folder (made when missing; used when it is a real folder of this user's that this user
    // can write, on the file's own mount, never through a link): a writer whose files may be
    // cut by the process's end tells its temporaries from anything else beside the file by that
    // folder, and clearTemporaries removes them. When something else holds the name (a file, a
    // link, another user's folder, one this user cannot write, a mount of another file system
    // whose rename over the file would fail), it is left as it is and the temporary goes beside
    // the file: no save depends on the folder.
    std::string temporaryFolder;
    // When set, given why temporaryFolder could not be used (the temporary then went beside the
    // file), and cleared when it was used.
    std::error_code* folderRefused = nullptr;
    // Called with the name of each step as it is about to be taken ("folder", "create",
    // "write", "sync", "rename", "sync folder"), so that a test can cut the write there.
    std::function<void(std::string_view step)> step;
};

// writeFileAtomically over pieces, with its options.
std::error_code writeFileAtomically(const std::filesystem::path& path, const BytePieces& pieces,
                                    const AtomicWriteOptions& options);

// Removes the temporaries that writes of path cut by a process's end left: in the temporary
// folder beside path (see AtomicWriteOptions; a real folder of this user's on the file's own
// mount), those of every file written there, and beside path itself (where a write goes when the
// folder is not usable, or has none), those named for path. Only regular files (never through a
// link) named as a temporary whose lock no writer holds (a live writer holds its temporary's lock
// for the whole write, whatever its process id space). A temporary named by an older version
// ("<file name>.<process id>.tmp", unlocked by its writer) goes only from the folder, and only
// when no process of that id runs here either. The folder goes once empty. Returns how many
// were removed.
int clearTemporaries(const std::filesystem::path& path, const std::string& temporaryFolder);

// A fresh name for a temporary beside path: "<path>.<16 hex digits>.tmp", the digits drawn
// anew from the kernel's random source on each call. The name alone is no claim: a writer
// creates the file exclusively and draws again when the name is taken.
std::filesystem::path temporaryBeside(const std::filesystem::path& path);

// What draws the random part of a temporary's name: the kernel's random source unless set.
// Tests set a stand-in (two writers that draw the same parts, a name held beforehand); null
// puts the kernel's back. Returns the previous one.
using TemporaryRandom = std::function<std::uint64_t()>;
TemporaryRandom setTemporaryRandom(TemporaryRandom random);

// Held while a file is replaced: a second holder of the same file (by its path with the links
// of its folders followed) in this process waits until the first lets go. The thread that
// holds it may take it again (a save holds it around its backup and its write).
class FileWriteLock {
public:
    explicit FileWriteLock(const std::filesystem::path& file);
    ~FileWriteLock();
    FileWriteLock(const FileWriteLock&) = delete;
    FileWriteLock& operator=(const FileWriteLock&) = delete;

private:
    std::string key_;
};

// The file a path names after following its symbolic links (a link relative to its folder);
// the path itself when it is no link. A missing last file is fine; a loop is an error.
std::filesystem::path resolveLinks(const std::filesystem::path& path, std::error_code& ec);

} // namespace rt
