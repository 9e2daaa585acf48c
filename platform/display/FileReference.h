#pragma once
// Saving text to a file the user picks: the application layer's save dialog chooses the path,
// then the text is written there whole (temporary file, checked close, sync, rename) on a
// worker thread, the file it replaces kept beside it as "<name>.bak" and its mode and owner
// kept. A link is followed to the file it names; anything but a regular file, a read-only
// file or folder, or one the user may not write, is refused. Where the desktop has no save
// dialog at all, the text goes into the fallback folder given to save() instead. The outcome
// arrives as an event on the game thread, from the stage's frame: "complete", "cancel", or an
// IOErrorEvent "ioError" whose text says why (the dialog failed, or the write did; the old
// file is then whole).

#include <filesystem>
#include <memory>
#include <string>

#include "platform/display/EventDispatcher.h"

namespace app {
class FileDialog;
struct FileDialogAnswer;
} // namespace app

namespace display {

class FileReference : public EventDispatcher {
public:
    static constexpr const char* CANCEL = "cancel";

    // The chosen file: its name, and its whole path (both empty until one is chosen).
    std::string name;
    std::string path;
    // The file went into the fallback folder, since the desktop has no save dialog.
    bool savedWithoutDialog = false;

    // Opens the dialog proposing defaultFileName; without a dialog on the desktop the text is
    // saved as fallbackFolder/defaultFileName (the folder made if missing), if a folder is
    // given. False, opening nothing, while a save of this object is in progress.
    bool save(const std::string& data, const std::string& defaultFileName = "",
              const std::filesystem::path& fallbackFolder = {});
    // Closes an open dialog; no event follows. A write already started is finished.
    void cancel();
    // A dialog is open or the chosen file is being written.
    bool pending() const { return dialog_ != nullptr || writing_ != nullptr; }
    bool dialogOpen() const { return dialog_ != nullptr; }

    // Replaces the file at path (or the file its links name) with bytes, the old file first
    // kept as "<path>.bak"; refuses what is not a regular file or may not be written. Two saves
    // of one file take turns: the second waits until the first is done, so each one's backup
    // is the file the other wrote or the one before. Returns
    // why it failed, for the user, or "" on success. On failure the old file is whole and no
    // temporary file is left.
    static std::string writeKeepingBackup(const std::filesystem::path& path, const std::string& bytes);

    // Delivers the events of finished writes; the stage calls it once per frame.
    static void pumpWrites();

    ~FileReference() override;

private:
    struct Write;
    std::shared_ptr<app::FileDialog> dialog_;
    std::shared_ptr<Write> writing_;
    std::string data_;
    std::filesystem::path fallback_;

    void answered(const app::FileDialogAnswer& answer);
    void startWrite(const std::string& target, std::string data);
    void finishWrite();
    void fail(const std::string& reason);
};

} // namespace display
