#pragma once
// Named records stored between runs, one file per name and path under the per-user
// storage directory, in the value serialiser's text form.
//
// One object per (path, name) for the whole run; its file is read on the first request.
// A flush makes the text on the game's thread and hands it to the save writer's thread
// (SaveWriter), which writes it to a temporary file that is then renamed over the old file, so
// that neither a crash nor a full disk destroys the previous save, and no frame waits on the
// disk. A write that a process's end cut leaves its temporary, cleared when the file is read at
// the next start.
//
// A save holds settings, scores and the chart editor's automatic copy: a few KiB, some MiB
// with a large chart. It is read within rt::kSaveReadBound (its bytes, its count of values and
// the memory they take) and written within rt::kSaveWriteBound, larger by room for one run's
// changes: whatever was read is written back with them. A file over MAX_FILE_BYTES is never
// read, only moved aside; one whose values pass the bound is moved aside as soon as the reader
// meets the value past it.
//
// A save that cannot be reached (a link to a place that does not exist, as a save on a disk
// not mounted, or a folder on its way that is one) is told as an unreadable one is, and left
// as it is: nothing is written there in this run.
//
// A file that cannot be used (over the bound, not a file, unreadable, not decodable) is moved
// aside under a name no earlier one holds ("<file>.bad", then "<file>.bad-0002",
// "<file>.bad-0003", ..., so that they sort oldest first), and the object starts with an empty
// record. Of the copies kept the first (the oldest there) always stays: it is the one that
// held the player's progress when a hand edit went wrong and was retried; besides it, the
// latest ones are kept, KEPT_ASIDE in all. A file that cannot be moved aside (no name left,
// an unwritable folder) is left as it is, and the object never writes over it in this run.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/Dynamic.h"
#include "runtime/Object.h"
#include "runtime/RepeatTrace.h"
#include "runtime/Serializer.h"

namespace display {

class SharedObject : public rt::Object {
public:
    // Results of flush.
    static constexpr Int FLUSHED = 0;
    static constexpr Int PENDING = 1;
    // Unreadable files kept beside one save, at most: the first one and the latest others.
    static constexpr size_t KEPT_ASIDE = 8;
    // The largest save file read, and the largest written (see rt::kSaveReadBound). The most
    // the game keeps is the chart editor's automatic copy of a chart of the most a chart file may
    // hold (8 MiB of text, at most three times that in the save's escaped form; a chart of notes
    // takes about 1.55 times, 12.4 MiB) beside the settings and scores' few KiB.
    static constexpr std::uint64_t MAX_FILE_BYTES = rt::kSaveReadBound.textBytes;
    static constexpr std::uint64_t MAX_WRITTEN_BYTES = rt::kSaveWriteBound.textBytes;

    // A file a read could not use: the save's path, why it was not used, and the name it was
    // moved to, or, when it could not be moved, empty and why not (it is then left as it is,
    // and not written over in this run).
    struct KeptAside {
        std::filesystem::path file;
        std::filesystem::path keptAs;
        std::string why;
        std::string whyNotMoved;
    };

    // The stored record (a record of named values).
    rt::Dynamic data;

    // The object for this name and path. Throws display::Error "Error #2134: Cannot create
    // SharedObject." for a null or empty name or one holding a character that names cannot hold.
    static Ref<SharedObject> getLocal(const std::optional<std::string>& name,
                                      const std::optional<std::string>& localPath = std::nullopt);

    // Hands the record's text to the save writer when it changed since the last text handed
    // over (or since the file was read), and again after a write that failed; returns at once.
    // FLUSHED when handed over or when there was nothing to write (an empty record, or one
    // unchanged), PENDING when the last write of the file failed (the writer traced why; the
    // data stays in memory, the old file is untouched and the text is handed over again) or an
    // unreadable file that could not be moved aside holds the name. minDiskSpace is accepted
    // and ignored. Throws rt::Error when data holds a value with no text form or passes
    // rt::kSaveWriteBound: nothing is handed over then.
    // Menus flush on every frame, and the store may hold a chart of MiBs: an unchanged record is
    // compared, not serialised again, and of a changed one only the changed top-level fields are
    // copied; a long string is kept in the text as it is (escaped by the writer's thread), and
    // one met in the last text is compared, not copied again.
    Int flush(Int minDiskSpace = 0);

    // Whether a text of this file is handed over and not yet written, and whether the last
    // write of it that ended failed.
    bool writing() const;
    bool writeFailed() const;

    // Flushes every object handed out during the run. Errors are traced, not raised, so that
    // one bad save does not stop the others. The application's exit runs it with closing set:
    // the writes not begun then go without their sync, so that they reach the file before the
    // process ends.
    static void flushAll(bool closing = false);

    // Waits until the writer has written every text handed over (or failed), or until the
    // deadline: whether it has. The game waits only as it ends, within the close's limit;
    // tests wait to read what a flush wrote.
    static bool waitForWrites(std::chrono::steady_clock::time_point deadline);
    static bool waitForWrites(); // for minutes at most

    // The root of every save file: the override when set, else the application's per-user
    // storage directory.
    static std::filesystem::path storageDirectory();
    static void setStorageDirectory(std::optional<std::filesystem::path> directory);
    // $XDG_DATA_HOME (or ~/.local/share) / company / file.
    static std::filesystem::path defaultStorageDirectory(const std::string& company, const std::string& file);

    // The files put aside since the last call, in the order they were read; the list empties,
    // so that the game tells of each once.
    static std::vector<KeptAside> takeKeptAside();

    // Forgets every object, as if a new run began (tests only): waits for the writes handed
    // over first.
    static void dropCache();

    const std::filesystem::path& filePath() const { return filePath_; }

private:
    std::filesystem::path filePath_;
    // A deep copy of the record as last handed to the writer, or as the file was read (null
    // before either, and after a text the writer's bound refused); the record's own containers
    // may be changed in place by any holder. Only its changed top-level fields are copied again.
    rt::Dynamic handed_;
    // The text last handed over (handed over again after a failed write), and the long strings
    // it kept.
    std::shared_ptr<const rt::SerialText> handedText_;
    rt::SerialCache longStrings_;
    // An unreadable file holds the name and could not be moved aside: never written over.
    bool holdsUnreadable_ = false;
    rt::RepeatTrace failures_; // of flush, traced once a run

    void read();
    void keepAside(std::string why);
    static bool closing();
};

} // namespace display
