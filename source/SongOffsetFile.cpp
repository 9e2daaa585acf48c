/*
 * Finds, reads and changes a song's offset, which is kept in a file name. folderOf picks the
 * folder, search takes the offset from the first usable name in it, and moveLater renames the file
 * on the save writer's thread. As that work runs later, each post also notes its outcome per
 * folder in a table behind a mutex, and search answers from the table until the newest post has
 * run.
 */
#include "source/SongOffsetFile.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/display/Assets.h"
#include "platform/display/SaveWriter.h"
#include "runtime/AtomicWrite.h"
#include "runtime/Error.h"
#include "source/Paths.h"

namespace fs = std::filesystem;

namespace {
// A song's data folder has a handful of files; a folder with more is not searched further.
constexpr int kMaxEntries = 10000;

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The offset files posted to the save writer's thread and not yet made or moved there: per
// folder, the offset the newest of them brings and its number. The game's thread reads and
// posts, the writer's thread clears what it has done.
struct Pending {
    std::mutex mutex;
    // Keyed by the folder string as given, so moveLater and search must be handed the same
    // spelling of a folder to see each other's work.
    std::map<std::string, std::pair<Float, std::uint64_t>> offsets;
    std::uint64_t posted = 0;
};

Pending& pending() {
    static auto* waiting = new Pending(); // the writer's thread may outlast main()
    return *waiting;
}

// Posts work on folder's offset file, which brings it to offset: until it has run, search
// answers offset.
void postOffset(const std::string& folder, Float offset, std::function<void()> work) {
    Pending& state = pending();
    std::uint64_t number = 0;
    {
        // The entry must exist before the work is posted: work that finished first would find
        // nothing to erase, and the entry would then answer search for good.
        std::lock_guard<std::mutex> lock(state.mutex);
        number = ++state.posted;
        state.offsets[folder] = {offset, number};
    }
    display::SaveWriter::instance().post([folder, number, work = std::move(work)] {
        // Done or failed (the work traces why), also by a throw: the folder answers again.
        struct Done {
            const std::string& folder;
            std::uint64_t number;
            ~Done() {
                Pending& state = pending();
                std::lock_guard<std::mutex> lock(state.mutex);
                const auto found = state.offsets.find(folder);
                // Only the newest post clears the entry. If 5 and then 10 are posted for a folder
                // as numbers 1 and 2, the end of the first finds number 2 here and leaves it, so
                // search keeps answering 10.
                if (found != state.offsets.end() && found->second.second == number)
                    state.offsets.erase(found);
            }
        } done{folder, number};
        work();
    });
}
} // namespace

std::optional<std::string> SongOffsetFile::dataFolder(const std::string& songFolder) {
    // The length 3 is given so that the NUL belongs to the refused characters; without it the
    // literal would end after the backslash.
    const bool plain = !songFolder.empty() && songFolder != "." && songFolder != ".." &&
                       songFolder.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
    if (!plain) {
        TRACE("No offset file for the song folder \"", songFolder.substr(0, 40), "\": not a plain name");
        return std::nullopt;
    }
    return Paths::filePath("assets/data/" + songFolder);
}

std::optional<std::string> SongOffsetFile::stepChartFolder(const std::string& pathToSm) {
    std::error_code ec;
    // canonical also fails for a path that does not exist, so a missing folder ends at the trace
    // below.
    const fs::path real = fs::canonical(fs::path(pathToSm), ec);
    if (!ec && fs::is_directory(real, ec)) {
        fs::directory_iterator it(real, ec), end;
        for (int seen = 0; !ec && it != end && seen < kMaxEntries; it.increment(ec), ++seen) {
            // The extension has to match exactly, capitals included. An error left in ec by this
            // test does not end the loop, since increment overwrites it before the condition reads
            // it.
            if (it->path().extension() == ".sm" && fs::is_regular_file(it->path(), ec)) return real.string();
        }
    }
    TRACE("No offset file for the step chart folder \"", pathToSm.substr(0, 80),
          "\": it holds no step chart");
    return std::nullopt;
}

std::optional<std::string> SongOffsetFile::folderOf(const std::string& songName, Bool isSM, Bool isStoryMode,
                                                    const std::optional<std::string>& pathToSm) {
    if (isSM && !isStoryMode) {
        if (!pathToSm) {
            TRACE("No offset file: the step chart has no folder");
            return std::nullopt;
        }
        return stepChartFolder(*pathToSm);
    }
    return dataFolder(Paths::songFolder(songName));
}

// The target file is put in place before any other is removed, so a failure on the way does not
// leave the folder without an offset file it had. When both offsets give the same name and that
// file exists, only the clearing of the others is done.
bool SongOffsetFile::move(const std::string& folder, Float from, Float to) {
    const fs::path dir(folder);
    const std::string targetName = nameFor(to);
    const fs::path target = dir / targetName;
    const fs::path source = dir / nameFor(from);
    std::error_code ec;
    // Looks at the entry itself and not at what a link points to: a dangling link still occupies
    // the name.
    const fs::file_status targetStatus = fs::symlink_status(target, ec);
    if (fs::is_directory(targetStatus)) {
        TRACE("Could not rename the offset file in ", folder, ": ", targetName, " is a folder");
        return false;
    }
    bool ok = true;
    if (!fs::exists(targetStatus)) {
        const fs::file_status sourceStatus = fs::symlink_status(source, ec);
        if (fs::exists(sourceStatus) && !fs::is_directory(sourceStatus)) {
            fs::rename(source, target, ec);
            if (ec) {
                TRACE("Could not rename the offset file ", source.string(), ": ", ec.message());
                return false;
            }
        } else if (const std::error_code writeEc = rt::writeFileAtomically(target, "")) {
            TRACE("Could not write the offset file ", target.string(), ": ", writeEc.message());
            return false;
        }
    }

    // Every other file named by an offset goes, the old one included.
    std::vector<fs::path> others;
    // Names are collected first and removed after the loop, because whether a listing notices
    // removals made during it is unspecified.
    fs::directory_iterator it(dir, ec), end;
    for (int seen = 0; !ec && it != end && seen < kMaxEntries; it.increment(ec), ++seen) {
        const std::string name = it->path().filename().string();
        // Both tests are needed: "notes.offset" has the ending but no number and stays, while
        // "5.offset" goes when the target is "10.offset".
        if (name == targetName || !endsWith(name, ".offset") || !offsetOf(name)) continue;
        std::error_code statusEc;
        if (fs::is_directory(fs::symlink_status(it->path(), statusEc))) continue;
        others.push_back(it->path());
    }
    // A listing that broke off makes the result false, but the files found up to then are still
    // removed.
    if (ec) {
        TRACE("Could not list ", folder, " for other offset files: ", ec.message());
        ok = false;
    }
    for (const fs::path& other : others) {
        std::error_code removeEc;
        fs::remove(other, removeEc);
        if (removeEc) {
            TRACE("Could not remove the offset file ", other.string(), ": ", removeEc.message());
            ok = false;
        }
    }
    return ok;
}

std::optional<Float> SongOffsetFile::offsetOf(const std::string& name) {
    // "-12.5.offset" is cut at index 5 and leaves "-12.5". A name without ".off" gives npos, and
    // the whole of it is parsed.
    const size_t cut = name.find(".off");
    const std::optional<Float> value = rt::parseFloat(name.substr(0, cut));
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::string SongOffsetFile::nameFor(Float offset) {
    return rt::floatToPrecision(offset) + ".offset";
}

void SongOffsetFile::moveLater(const std::string& folder, Float from, Float to) {
    postOffset(folder, to, [folder, from, to] { move(folder, from, to); });
}

Float SongOffsetFile::search(const std::string& folder) {
    {
        // The table is asked before the disk, where the folder may still show the old name or
        // none.
        Pending& state = pending();
        std::lock_guard<std::mutex> lock(state.mutex);
        if (const auto found = state.offsets.find(folder); found != state.offsets.end()) {
            TRACE("Found offset file (being written): ", folder);
            return found->second.first;
        }
    }
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) {
        TRACE("No offset file: cannot list ", folder);
        return 0;
    }
    int seen = 0;
    bool plainFiles = false; // an empty folder gets no file, as before
    for (; !ec && it != end; it.increment(ec)) {
        // Past the limit the answer is 0 and no file is made, as an offset file might lie among
        // the entries not seen.
        if (++seen > kMaxEntries) {
            TRACE("No offset file: ", folder, " holds too many files");
            return 0;
        }
        const fs::path path = (fs::path(folder) / it->path().filename()).lexically_normal();
        std::error_code dirEc;
        if (fs::is_directory(path, dirEc)) continue;
        // Set by any entry that is not a folder, also by an ".offset" name without a number, so a
        // folder holding only such a file still gets "0.offset".
        plainFiles = true;
        const std::string name = it->path().filename().string();
        if (!endsWith(name, ".offset")) continue;
        const std::optional<Float> offset = offsetOf(name);
        if (!offset) {
            TRACE("Not an offset file (no number): ", path.string());
            continue;
        }
        TRACE("Found offset file: ", path.string());
        return *offset;
    }
    if (ec) {
        TRACE("No offset file: cannot list ", folder);
        return 0;
    }
    if (!plainFiles) return 0;
    const fs::path created = fs::path(folder) / nameFor(0);
    TRACE("Offset file not found. Creating one @: ", folder);
    // Made on the save writer's thread: the song's start waits on no disk write.
    postOffset(folder, 0, [created] {
        rt::clearTemporaries(created, display::SaveWriter::TEMPORARY_FOLDER);
        if (const std::error_code writeEc =
                display::SaveWriter::writeToDisk(created, rt::SerialText(), {false, false}))
            TRACE("Could not write the offset file ", created.string(), ": ", writeEc.message());
    });
    return 0;
}
