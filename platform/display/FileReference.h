#pragma once
// Saving text to a file the user picks: the application layer's save dialog chooses the path,
// then the text is written there whole (temporary file, checked close, sync, rename), the
// file it replaces kept beside it as "<name>.bak". The outcome arrives as an event on the
// game thread, from the stage's frame: "complete", "cancel", or an IOErrorEvent "ioError"
// whose text says why (the dialog failed, or the write did; the old file is then whole).

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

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

    // Opens the dialog proposing defaultFileName. False, opening nothing, while a dialog of
    // this object is open.
    bool save(const std::string& data, const std::string& defaultFileName = "");
    // Closes an open dialog; no event follows.
    void cancel();
    bool pending() const { return dialog_ != nullptr; }

    // Replaces the file at path with bytes, the old file first kept as "<path>.bak". On
    // failure the old file is whole and no temporary file is left.
    static std::error_code writeKeepingBackup(const std::filesystem::path& path, const std::string& bytes);

    ~FileReference() override;

private:
    std::shared_ptr<app::FileDialog> dialog_;
    std::string data_;

    void answered(const app::FileDialogAnswer& answer);
};

} // namespace display
