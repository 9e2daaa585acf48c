#pragma once
// The desktop's save-file dialog. The path is chosen on a worker thread: first through the
// desktop portal on the session bus, else through zenity or kdialog started as a child
// process (an argument vector, never a shell). The answer reaches the game thread from
// pumpCompletions(), which the stage calls once per frame.
//
// Tests replace the dialog with setFileDialog; the headless driver installs one that answers
// from its script.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace app {

struct FileDialogAnswer {
    enum class Outcome { Chosen, Cancelled, Failed };
    Outcome outcome = Outcome::Failed;
    std::string path;      // Chosen: an absolute path
    std::string error;     // Failed: why, for the user
    bool noDialog = false; // Failed: the desktop has no save dialog at all

    static FileDialogAnswer chosen(std::string path) { return {Outcome::Chosen, std::move(path), {}}; }
    static FileDialogAnswer cancelled() { return {Outcome::Cancelled, {}, {}}; }
    static FileDialogAnswer failed(std::string why) { return {Outcome::Failed, {}, std::move(why)}; }
    static FileDialogAnswer unavailable(std::string why) {
        return {Outcome::Failed, {}, std::move(why), true};
    }
};

class FileDialog {
public:
    // Game thread, once.
    using Done = std::function<void(const FileDialogAnswer&)>;
    // What answers a dialog instead of the desktop: given the proposed name and a function to
    // call once with the answer, now or later, from any thread.
    using Answer = std::function<void(FileDialogAnswer)>;
    using Opener = std::function<void(const std::string& proposedName, Answer answer)>;

    // Opens a save dialog proposing the file name; done follows once unless cancelled first.
    static std::shared_ptr<FileDialog> save(const std::string& proposedName, Done done);
    // Closes the dialog; no answer follows.
    void cancel();
    bool pending() const { return pending_; }

    static void pumpCompletions();
    // Dialogs opened and not yet answered or cancelled.
    static size_t open();

    // ---- the system dialog's steps, blocking, each bounded by answerTimeoutMs and stopped
    // early by cancelled

    // The portal on the bus at busAddress ("" = the session bus). No answer when there is no
    // bus or no portal answers the call (whyNone then says which): the caller falls back to a
    // helper program. These run on a worker, so they trace nothing; the answer says it all.
    static std::optional<FileDialogAnswer> askPortal(const std::string& busAddress,
                                                     const std::string& proposedName,
                                                     const std::atomic<bool>& cancelled,
                                                     double answerTimeoutMs, std::string* whyNone = nullptr);
    // A helper program found on the search path, given the argument vector (its name first),
    // printing the path; exit 0 = chosen, 1 = cancelled. No answer when it cannot be started.
    static std::optional<FileDialogAnswer> askHelper(const std::vector<std::string>& argv,
                                                     const std::atomic<bool>& cancelled,
                                                     double answerTimeoutMs);
    // The portal, then zenity, then kdialog; unavailable when none is there.
    static FileDialogAnswer askSystem(const std::string& busAddress, const std::string& proposedName,
                                      const std::atomic<bool>& cancelled, double answerTimeoutMs);
    // The absolute local path of a file:// address, percent-decoded; none for anything else.
    static std::optional<std::string> pathFromFileUri(const std::string& uri);

    // How long a dialog may stay open before it counts as failed.
    static constexpr double kAnswerTimeoutMs = 60.0 * 60 * 1000;

    FileDialog() = default;
    ~FileDialog();
    FileDialog(const FileDialog&) = delete;
    FileDialog& operator=(const FileDialog&) = delete;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::thread worker_;
    Done done_;
    bool pending_ = false;

    void release();
};

// Replaces the desktop's dialog (tests, the headless driver); null puts it back. Returns the
// replacement it ends, so that a nested one can put it back.
FileDialog::Opener setFileDialog(FileDialog::Opener opener);

} // namespace app
