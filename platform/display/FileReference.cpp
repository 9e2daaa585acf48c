#include "platform/display/FileReference.h"

#include <unistd.h>

#include "platform/app/FileDialog.h"
#include "platform/display/IOErrorEvent.h"
#include "runtime/AtomicWrite.h"
#include "runtime/Error.h"

namespace display {

namespace fs = std::filesystem;

FileReference::~FileReference() {
    if (dialog_) dialog_->cancel();
}

bool FileReference::save(const std::string& data, const std::string& defaultFileName) {
    if (dialog_) {
        TRACE("A save dialog is open already; the second one is not opened");
        return false;
    }
    data_ = data;
    name.clear();
    path.clear();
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

std::error_code FileReference::writeKeepingBackup(const fs::path& target, const std::string& bytes) {
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    if (!ec && fs::is_regular_file(status)) {
        fs::path backup = target;
        backup += ".bak";
        fs::path staged = backup;
        staged += ".tmp";
        fs::remove(staged, ec);
        // A second name for the old file costs nothing; where links are not possible, a copy.
        const bool linked =
            !fs::is_symlink(fs::symlink_status(target, ec)) && ::link(target.c_str(), staged.c_str()) == 0;
        ec.clear();
        if (!linked) fs::copy_file(target, staged, fs::copy_options::overwrite_existing, ec);
        if (!ec) fs::rename(staged, backup, ec);
        if (ec) {
            std::error_code ignored;
            fs::remove(staged, ignored);
            return ec;
        }
    }
    return rt::writeFileAtomically(target, bytes, true);
}

void FileReference::answered(const app::FileDialogAnswer& answer) {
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
    std::string reason = answer.error;
    if (answer.outcome == Outcome::Chosen) {
        path = answer.path;
        name = fs::path(answer.path).filename().string();
        const std::error_code ec = writeKeepingBackup(answer.path, data);
        if (!ec) {
            Event event;
            event.construct(Event::COMPLETE);
            dispatchEvent(event);
            return;
        }
        reason = ec.message();
    }
    TRACE("Could not save ", path.empty() ? std::string("the file") : path, ": ", reason);
    IOErrorEvent event;
    event.construct(IOErrorEvent::IO_ERROR, false, false, reason);
    dispatchEvent(event);
}

} // namespace display
