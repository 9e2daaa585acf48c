// Sections: the checks before a write, the write with its backup, saving through the dialog,
// writes in progress and their delivery on the game thread.

#include "platform/display/FileReference.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/app/FileDialog.h"
#include "platform/display/IOErrorEvent.h"
#include "runtime/AtomicWrite.h"
#include "runtime/Error.h"

namespace display {

namespace fs = std::filesystem;

namespace {

std::string errnoText(int code) {
    return std::error_code(code, std::generic_category()).message();
}

// Why the file at target (links already followed) may not be replaced, or "". A mode that
// grants writing to nobody is a read-only mark the user set: it is honoured for every user,
// root included, though the system would let root write. Otherwise the system's own check
// for this user decides.
std::string refusal(const fs::path& target) {
    // Without blocking: a named pipe opens at once and is then refused.
    const int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st {};
    if (fd >= 0) {
        const int statted = ::fstat(fd, &st);
        ::close(fd);
        if (statted != 0) return errnoText(errno);
    } else if (errno == ENOENT) {
        st.st_mode = 0;
    } else if (::stat(target.c_str(), &st) != 0) {
        return errnoText(errno);
    }
    if (st.st_mode != 0) {
        if (!S_ISREG(st.st_mode)) return "it is not a regular file";
        if ((st.st_mode & 0222) == 0) return "the file is read-only";
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return "you may not write the file (" + errnoText(errno) + ")";
    }
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0) return errnoText(errno);
    if (!S_ISDIR(dir.st_mode)) return errnoText(ENOTDIR);
    if ((dir.st_mode & 0222) == 0) return "the folder is read-only";
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return "you may not write in the folder (" + errnoText(errno) + ")";
    return {};
}

} // namespace

// ---- the write with its backup

std::string FileReference::writeKeepingBackup(const fs::path& chosen, const std::string& bytes) {
    std::error_code ec;
    const fs::path target = rt::resolveLinks(chosen, ec);
    if (ec) return ec.message();
    // One save of a file at a time: another waits until this one's backup and write are done.
    const rt::FileWriteLock turn(target);
    if (std::string why = refusal(target); !why.empty()) return why;
    // What a cut save of this file left beside it (its temporary, which no writer holds).
    rt::clearTemporaries(target, {});
    if (fs::is_regular_file(fs::status(target, ec))) {
        fs::path backup = target;
        backup += ".bak";
        // A fresh name, made here or not at all: what another process holds there is never
        // replaced or removed.
        const fs::path staged = rt::temporaryBeside(backup);
        // A second name for the old file costs nothing and keeps its mode; where links are
        // not possible, a copy (which copies the mode too).
        const bool linked = ::link(target.c_str(), staged.c_str()) == 0;
        const bool taken = !linked && errno == EEXIST;
        bool made = linked;
        ec.clear();
        if (taken) {
            ec = std::make_error_code(std::errc::file_exists);
        } else if (!linked) {
            fs::copy_file(target, staged, fs::copy_options::none, ec);
            made = ec != std::errc::file_exists;
        }
        if (!ec) fs::rename(staged, backup, ec);
        if (ec) {
            std::error_code ignored;
            if (made) fs::remove(staged, ignored);
            return ec.message();
        }
    }
    if (const std::error_code written = rt::writeFileAtomically(target, bytes, true))
        return written.message();
    return {};
}

// ---- saving through the dialog

struct FileReference::Write {
    std::mutex mutex;
    bool finished = false;
    std::string reason;
    std::thread worker;
};

FileReference::~FileReference() {
    if (dialog_) dialog_->cancel();
    // The game's thread does not wait for the disk: a write still going ends on its own (it
    // holds only its bytes and its record).
    if (writing_ && writing_->worker.joinable()) {
        bool finished = false;
        {
            std::lock_guard<std::mutex> lock(writing_->mutex);
            finished = writing_->finished;
        }
        if (finished) {
            writing_->worker.join();
        } else {
            writing_->worker.detach();
        }
    }
}

bool FileReference::save(const std::string& data, const std::string& defaultFileName,
                         const fs::path& fallbackFolder) {
    if (pending()) {
        TRACE("A save is in progress already; the second one is not started");
        return false;
    }
    data_ = data;
    fallback_ = fallbackFolder.empty() ? fs::path() : fallbackFolder / defaultFileName;
    name.clear();
    path.clear();
    savedWithoutDialog = false;
    // The dialog may outlive this object's holders: its answer finds the object or nothing.
    auto done = [weak = std::weak_ptr<rt::Object>(weak_from_this()),
                 this](const app::FileDialogAnswer& answer) {
        const auto self = weak.lock();
        if (self) answered(answer);
    };
    dialog_ = app::FileDialog::save(defaultFileName, std::move(done));
    return true;
}

void FileReference::cancel() {
    if (!dialog_) return;
    const auto dialog = std::move(dialog_);
    dialog->cancel();
    data_.clear();
}

void FileReference::fail(const std::string& reason) {
    TRACE("Could not save ", path.empty() ? std::string("the file") : path, ": ", reason);
    IOErrorEvent event;
    event.construct(IOErrorEvent::IO_ERROR, false, false, reason);
    dispatchEvent(event);
}

void FileReference::answered(const app::FileDialogAnswer& answer) {
    // A listener may drop the last reference to this object.
    const Ref<rt::Object> keep = shared_from_this();
    dialog_ = nullptr;
    std::string data = std::move(data_);
    data_.clear();
    using Outcome = app::FileDialogAnswer::Outcome;
    if (answer.outcome == Outcome::Cancelled) {
        Event event;
        event.construct(CANCEL);
        dispatchEvent(event);
        return;
    }
    if (answer.outcome == Outcome::Chosen) {
        startWrite(answer.path, std::move(data));
        return;
    }
    if (answer.noDialog && !fallback_.empty()) {
        savedWithoutDialog = true;
        startWrite(fallback_.string(), std::move(data));
        return;
    }
    fail(answer.error);
}

// ---- writes in progress

namespace {

std::vector<std::weak_ptr<FileReference>>& writesInProgress() {
    static auto* writes = new std::vector<std::weak_ptr<FileReference>>();
    return *writes;
}

// The fallback folder's file: the folder made if missing, and a link there followed only as
// far as the folder itself.
std::string writeInFolder(const fs::path& target, const std::string& data) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return ec.message();
    const fs::path resolved = rt::resolveLinks(target, ec);
    if (ec) return ec.message();
    if (fs::weakly_canonical(resolved.parent_path(), ec) != fs::weakly_canonical(target.parent_path(), ec))
        return "it is a link out of its folder";
    return FileReference::writeKeepingBackup(target, data);
}

} // namespace

void FileReference::startWrite(const std::string& target, std::string data) {
    path = target;
    name = fs::path(target).filename().string();
    auto write = std::make_shared<Write>();
    try {
        write->worker = std::thread([write, target, data = std::move(data), inFolder = savedWithoutDialog] {
            std::string reason = inFolder ? writeInFolder(target, data) : writeKeepingBackup(target, data);
            std::lock_guard<std::mutex> lock(write->mutex);
            write->reason = std::move(reason);
            write->finished = true;
        });
    } catch (const std::system_error& e) {
        fail(std::string("cannot start the write: ") + e.what());
        return;
    }
    writing_ = std::move(write);
    writesInProgress().push_back(std::static_pointer_cast<FileReference>(shared_from_this()));
}

void FileReference::finishWrite() {
    if (!writing_) return;
    // Called once the write has finished: the join does not wait.
    if (writing_->worker.joinable()) writing_->worker.join();
    writing_ = nullptr;
}

void FileReference::pumpWrites() {
    auto& list = writesInProgress();
    std::vector<Ref<FileReference>> due;
    std::erase_if(list, [&](const std::weak_ptr<FileReference>& weak) {
        const Ref<FileReference> file = weak.lock();
        if (!file || !file->writing_) return true;
        std::lock_guard<std::mutex> lock(file->writing_->mutex);
        if (!file->writing_->finished) return false;
        due.push_back(file);
        return true;
    });
    for (const Ref<FileReference>& file : due) {
        std::string reason;
        {
            std::lock_guard<std::mutex> lock(file->writing_->mutex);
            reason = file->writing_->reason;
        }
        file->finishWrite();
        if (!reason.empty()) {
            file->fail(reason);
            continue;
        }
        Event event;
        event.construct(Event::COMPLETE);
        file->dispatchEvent(event);
    }
}

} // namespace display
