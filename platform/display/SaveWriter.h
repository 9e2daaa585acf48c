#pragma once
// The thread that puts the saves on the disk, so that the game's thread never waits on it: a
// write can take seconds on a busy disk (its sync most of all), and no frame, press or close may
// wait for that.
//
// The game's thread hands over the newest text of a file and goes on. The thread writes each
// file's newest text: a text handed over while an earlier one of the same file waits replaces
// it, so a burst of changes comes to one write under way and one after it, never a queue of
// stale ones. Files that wait take turns: after a file's write the next is the one after it, so
// one handed over at every edit (the chart editor's copy) does not hold back the others. Each
// write goes through rt::writeFileAtomically, its temporary in a folder of the writer's own
// beside the file (TEMPORARY_FOLDER), cleared at the next start when a process's end cut the
// write (rt::clearTemporaries); when something else stands at that folder's name, the
// temporary goes beside the file. A file that cannot be written is told once a run to the
// player (takeFailures), not only to the log. The thread is never joined: the process may end
// with it inside a write (its temporary is then left for the next start) or inside a sync the
// kernel holds (which no one can cut: the process ends when the disk answers it).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "runtime/Serializer.h"

namespace display {

class SaveWriter {
public:
    // The folder, inside each file's own, that holds the writer's temporaries.
    static constexpr const char* TEMPORARY_FOLDER = ".writing";

    // How a text is written: synced to the disk (saves that must survive a power cut), and
    // whether a missing folder of the file is made.
    struct How {
        bool sync = true;
        bool makeFolder = true;
    };

    // A file whose write failed, and why.
    struct Failure {
        std::filesystem::path file;
        std::string why;
    };

    // What writes a text to a file: the disk's own by default (writeToDisk), a stand-in in tests.
    using Disk = std::function<std::error_code(const std::filesystem::path& file, const rt::SerialText& text,
                                               const How& how)>;

    // The one writer of the process: it lasts as long as the process does.
    static SaveWriter& instance();

    // Hands file's newest text over (replacing one of the same file that has not begun);
    // returns at once. A failure is traced by the writer's thread
    // (once for failures of one file in a row) and told by failed().
    void write(const std::filesystem::path& file, std::shared_ptr<const rt::SerialText> text, How how);
    // Runs a file operation of the game's (a rename, an empty file made) on the writer's
    // thread, after those posted before it; returns at once. It must hold what it needs (no
    // game object) and trace its own failure.
    void post(std::function<void()> task);
    // Whether the last write of file that ended failed.
    bool failed(const std::filesystem::path& file) const;
    // The failures not yet taken, oldest first: each file's first failed write in this run (the
    // game tells the player of each once; the log has every run of them). The list empties.
    std::vector<Failure> takeFailures();
    // Whether a text of file waits or is being written.
    bool busy(const std::filesystem::path& file) const;
    // Waits until every text handed over is written (or failed) and every task posted has run,
    // or until the deadline:
    // whether it is all written.
    bool waitUntilIdle(std::chrono::steady_clock::time_point deadline) const;
    // The writes begun since the process started (tests count them).
    std::uint64_t writesBegun() const;

    // The process ends soon: every write not begun yet goes without a sync, and one under way
    // syncs no more of itself (only a power cut would miss those syncs), so that each is in the
    // file before the end rather than cut by it. A sync the kernel has begun is not cut.
    void closing();
    // Another run begins in this process (tests): writes are synced again, and failures told
    // again.
    void reopen();

    // Replaces the disk (a stand-in that holds a write until a test lets it go); null puts the
    // real one back.
    void setDisk(Disk disk);

    // The real disk's write: the text through a temporary in TEMPORARY_FOLDER (beside the file
    // when that cannot be used: folderRefused, when given, says why), renamed over file. step
    // (tests) sees each step as it is taken.
    static std::error_code writeToDisk(const std::filesystem::path& file, const rt::SerialText& text,
                                       const How& how, const std::function<void(std::string_view)>& step = {},
                                       std::error_code* folderRefused = nullptr);

    SaveWriter(const SaveWriter&) = delete;
    SaveWriter& operator=(const SaveWriter&) = delete;

private:
    struct State;
    SaveWriter();
    ~SaveWriter() = delete; // never destroyed: its thread may outlast main()
    void start();           // the thread, once (under the lock)
    void run();

    State* state_;
};

} // namespace display
