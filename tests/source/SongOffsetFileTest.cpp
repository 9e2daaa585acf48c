// The song's offset file in a temporary folder: found by its name, written once when
// missing, names without a number passed over, read through the save writer's order, and
// folders from outside input kept to the song's own data folder or the step chart's folder,
// links included.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/display/SaveWriter.h"
#include "platform/display/SharedObject.h"
#include "runtime/Error.h"
#include "source/SongOffsetFile.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// One temporary folder plus a capture of the trace lines written while it lives. The sink
// installed for `previous` writes into `traces`, so `traces` has to be declared before it. Of two
// living folders the one built last gets the traces, and destroying them in reverse order hands
// the sinks back correctly.
struct OffsetFolder {
    testsupport::TempDir dir;
    std::vector<std::string> traces;
    rt::TraceSink previous = rt::setTraceSink([this](const std::string& line) {
        // Drops everything up to the first ": ", the source position, so that tests can match
        // messages from their first word.
        const size_t at = line.find(": ");
        traces.push_back(at == std::string::npos ? line : line.substr(at + 2));
    });
    // The sink holds `this`, so it is taken out before the members it writes to are destroyed.
    ~OffsetFolder() { rt::setTraceSink(previous); }

    std::string path() const { return dir.path().string(); }
    void touch(const std::string& name) { std::ofstream(dir.path() / name) << ""; }
    // What the folder holds once the save writer's thread made what search handed it.
    std::set<std::string> names() const {
        // Writes are made on another thread. Without this wait the listing could miss a file still
        // queued, and a check that nothing was written could pass too early.
        EXPECT_TRUE(display::SharedObject::waitForWrites());
        std::set<std::string> out;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            out.insert(entry.path().filename().string());
        return out;
    }
    int count(const std::string& prefix) const {
        int n = 0;
        // `rfind` with position 0 tests for a prefix, and the resulting bool adds 0 or 1.
        for (const std::string& line : traces)
            n += line.rfind(prefix, 0) == 0;
        return n;
    }
};

} // namespace

TEST(SongOffsetFile, FoundByItsName) {
    // In the last case "abc.offset" has the extension but no number, so the search goes on to
    // "7.offset" and answers 7.
    struct Case {
        std::vector<std::string> files;
        Float offset;
    } cases[] = {
        {{"0.offset", "song.json", "song-hard.json"}, 0},
        {{"song.json", "15.offset"}, 15},
        {{"-12.5.offset"}, -12.5},
        {{"abc.offset", "song.json", "7.offset"}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.back());
        OffsetFolder folder;
        for (const std::string& name : c.files)
            folder.touch(name);
        EXPECT_EQ(SongOffsetFile::search(folder.path()), c.offset);
        // Comparing the whole set also shows that no "0.offset" was added beside the file found.
        EXPECT_EQ(folder.names(), std::set<std::string>(c.files.begin(), c.files.end())) << "nothing written";
        EXPECT_EQ(folder.count("Found offset file: "), 1);
        EXPECT_EQ(folder.count("Offset file not found"), 0);
    }
}

TEST(SongOffsetFile, MissingOneIsWrittenOnceAtZero) {
    OffsetFolder folder;
    for (const char* name : {"song.json", "song-easy.json", "song-hard.json"})
        folder.touch(name);
    fs::create_directory(folder.dir.path() / "5.offset"); // a folder is no offset file
    EXPECT_EQ(SongOffsetFile::search(folder.path()), 0);
    // Had the folder "5.offset" counted, the search would have answered 5 and "0.offset" would be
    // absent here.
    EXPECT_EQ(folder.names(), (std::set<std::string>{"0.offset", "5.offset", "song.json", "song-easy.json",
                                                     "song-hard.json"}));
    EXPECT_EQ(folder.count("Offset file not found. Creating one @: "), 1) << "once, not once per file";
    EXPECT_TRUE(fs::is_regular_file(folder.dir.path() / "0.offset"));
    // The offset is carried by the name alone, so the file stays empty.
    EXPECT_EQ(fs::file_size(folder.dir.path() / "0.offset"), 0u);

    EXPECT_EQ(SongOffsetFile::search(folder.path()), 0) << "and found the next time";
    EXPECT_EQ(folder.count("Found offset file: "), 1);
}

TEST(SongOffsetFile, ANameWithoutANumberIsNoOffsetFile) {
    OffsetFolder folder;
    folder.touch("abc.offset");
    folder.touch("song.json");
    // NaN compares unequal even to itself, so this equality would fail if the unreadable name were
    // turned into NaN.
    EXPECT_EQ(SongOffsetFile::search(folder.path()), 0) << "not NaN";
    EXPECT_EQ(folder.count("Not an offset file (no number): "), 1);
    // A name passed over counts as no offset file at all, so the default is still made beside it.
    EXPECT_EQ(folder.names().count("0.offset"), 1u);

    // The number must lead the name, and text after it is ignored: "3.off.offset" gives 3 while
    // "x1.offset" gives nothing. It must also be finite, which rules out "nan" and 1e999, a value
    // beyond the range of a double.
    struct Case {
        const char* name;
        std::optional<Float> offset;
    } names[] = {{"15.offset", 15},          {"-12.5.offset", -12.5},      {"3.off.offset", 3},
                 {".offset", std::nullopt},  {"nan.offset", std::nullopt}, {"1e999.offset", std::nullopt},
                 {"x1.offset", std::nullopt}};
    for (const Case& c : names)
        EXPECT_EQ(SongOffsetFile::offsetOf(c.name), c.offset) << c.name;
    // The inverse of `offsetOf`: a whole number is written without decimals, so zero becomes
    // "0.offset" and not "0.0.offset".
    EXPECT_EQ(SongOffsetFile::nameFor(-12.5), "-12.5.offset");
    EXPECT_EQ(SongOffsetFile::nameFor(0), "0.offset");
}

// The default file is made just for a folder that exists and holds something. In both cases here
// the answer is still 0.
TEST(SongOffsetFile, MissingOrEmptyFoldersWriteNothing) {
    OffsetFolder folder;
    const fs::path missing = folder.dir.path() / "gone";
    EXPECT_EQ(SongOffsetFile::search(missing.string()), 0);
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_EQ(SongOffsetFile::search(folder.path()), 0);
    EXPECT_TRUE(folder.names().empty());
}

TEST(SongOffsetFile, FoldersFromOutsideInputStayInTheirTree) {
    OffsetFolder folder;
    const fs::path cwd = fs::current_path();
    // `dataFolder` takes a bare song name and looks under "assets/data" relative to the working
    // directory, so the test moves into its own tree.
    fs::current_path(folder.dir.path());
    fs::create_directories("assets/data/bopeebo");
    fs::create_directories("elsewhere");
    // A link's target is read relative to the link's own folder, so from "assets/data" this one
    // leads up to "elsewhere", outside the data tree. The next one stays inside it.
    fs::create_directory_symlink("../../elsewhere", "assets/data/escape");
    fs::create_directory_symlink("bopeebo", "assets/data/alias");

    EXPECT_EQ(SongOffsetFile::dataFolder("bopeebo"), fs::canonical("assets/data/bopeebo").string());
    EXPECT_EQ(SongOffsetFile::dataFolder("alias"), fs::canonical("assets/data/bopeebo").string());
    // "escape" is a plain name and is refused for where its link leads. The others are refused as
    // names, the backslash too, although some systems allow it in a file name.
    for (const char* bad : {"../x", "..", ".", "", "a/b", "a\\b", "escape"})
        EXPECT_EQ(SongOffsetFile::dataFolder(bad), std::nullopt) << bad;

    // A step chart's folder: it must hold a step chart; links are resolved.
    fs::create_directories("charts/song");
    std::ofstream("charts/song/Song.sm") << "#TITLE:x;";
    fs::create_directory_symlink("charts/song", "linked");
    // The canonical path has no trailing slash and no links, so both spellings below must come
    // back as this same string.
    const std::string real = fs::canonical("charts/song").string();
    EXPECT_EQ(SongOffsetFile::stepChartFolder("charts/song/"), real);
    EXPECT_EQ(SongOffsetFile::stepChartFolder("linked"), real);
    EXPECT_EQ(SongOffsetFile::stepChartFolder("elsewhere/"), std::nullopt) << "no step chart there";
    EXPECT_EQ(SongOffsetFile::stepChartFolder("charts/song/Song.sm"), std::nullopt) << "not a folder";
    EXPECT_EQ(SongOffsetFile::stepChartFolder("nowhere/"), std::nullopt);
    EXPECT_TRUE(fs::is_empty("elsewhere"));
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow.
    fs::current_path(cwd);
}

TEST(SongOffsetFile, AMoveLeavesOneFileNamedByTheNewOffset) {
    // Each case lists the folder before, the old and new offsets, and the folder after. The old
    // file is matched by value: "0.0.offset" is moved by a move from 0, while "abc.offset" has no
    // value and stays. A missing old file doesn't stop the new one from being made, and if both
    // exist just the new one remains.
    struct Case {
        const char* name;
        std::vector<std::string> before;
        Float from, to;
        std::set<std::string> after;
    } cases[] = {
        {"renamed", {"0.offset", "song.json"}, 0, -1, {"-1.offset", "song.json"}},
        {"old missing", {"song.json"}, 0, -1, {"-1.offset", "song.json"}},
        {"new present", {"-1.offset", "song.json"}, 0, -1, {"-1.offset", "song.json"}},
        {"both present", {"0.offset", "-1.offset"}, 0, -1, {"-1.offset"}},
        {"other digits and no number", {"0.0.offset", "abc.offset"}, 0, 1, {"1.offset", "abc.offset"}},
        {"fractions", {"1.5.offset"}, 1.5, 2.5, {"2.5.offset"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OffsetFolder folder;
        for (const std::string& name : c.before)
            folder.touch(name);
        EXPECT_TRUE(SongOffsetFile::move(folder.path(), c.from, c.to));
        EXPECT_EQ(folder.names(), c.after);
        EXPECT_EQ(fs::file_size(folder.dir.path() / SongOffsetFile::nameFor(c.to)), 0u);
        EXPECT_EQ(SongOffsetFile::search(folder.path()), c.to) << "the next song start reads it";
    }
}

TEST(SongOffsetFile, AMoveThatCannotBeDoneIsTracedAndTouchesNothingElse) {
    OffsetFolder folder;
    folder.touch("0.offset");
    // A folder already holding the target name blocks the move, which must then leave "0.offset"
    // in place.
    fs::create_directory(folder.dir.path() / "1.offset");
    EXPECT_FALSE(SongOffsetFile::move(folder.path(), 0, 1)) << "the new name is a folder";
    EXPECT_EQ(folder.names(), (std::set<std::string>{"0.offset", "1.offset"}));
    EXPECT_TRUE(fs::is_directory(folder.dir.path() / "1.offset"));

    const fs::path missing = folder.dir.path() / "gone";
    EXPECT_FALSE(SongOffsetFile::move(missing.string(), 0, 1));
    EXPECT_FALSE(fs::exists(missing));
    // One trace for each of the two failed moves.
    EXPECT_EQ(folder.count("Could not"), 2);

    // A link named by the old offset moves as a link; what it points to stays.
    testsupport::TempDir outside;
    std::ofstream(outside.path() / "keep.txt") << "kept";
    fs::remove(folder.dir.path() / "0.offset");
    fs::create_symlink(outside.path() / "keep.txt", folder.dir.path() / "0.offset");
    EXPECT_TRUE(SongOffsetFile::move(folder.path(), 0, -1));
    // `is_symlink` looks at the link itself, so a regular file written under the new name would
    // fail here.
    EXPECT_TRUE(fs::is_symlink(folder.dir.path() / "-1.offset"));
    std::ifstream kept(outside.path() / "keep.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
}

// The next song start reads the offset through the save writer's order: while a move or a making
// of the offset file waits behind a write the disk holds, a search answers the offset it brings
// (a restart plays with the new offset, and makes no second "0.offset").
TEST(SongOffsetFile, ASearchSeesTheOffsetStillWaitingForTheWriter) {
    OffsetFolder folder;
    folder.touch("0.offset");
    folder.touch("song.json");
    OffsetFolder missing;
    missing.touch("song.json");
    // Starts from an empty queue, so that the blocking task below is the next thing the writer
    // runs.
    ASSERT_TRUE(display::SharedObject::waitForWrites());

    // The writer's thread is held inside a task the test lets go.
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false, released = false;
    display::SaveWriter::instance().post([&] {
        std::unique_lock<std::mutex> lock(mutex);
        holding = true;
        changed.notify_all();
        // Waiting releases the mutex, which lets the test read `holding` and later set `released`.
        // The predicate covers early and spurious wake-ups, and the time limit keeps a failed test
        // from blocking the writer for good.
        changed.wait_for(lock, std::chrono::minutes(3), [&] { return released; });
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // From here on the writer is known to be inside the task, so everything queued below stays
        // queued until the release.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::minutes(3), [&] { return holding; }));
    }
    SongOffsetFile::moveLater(folder.path(), 0, 5);
    // Starts from 5, a name not yet on disk: the two moves work only in the order they were
    // queued, 0 to 5 and then 5 to 3.
    SongOffsetFile::moveLater(folder.path(), 5, 3);
    EXPECT_EQ(SongOffsetFile::search(folder.path()), 3) << "the newest move's, not the folder's 0";
    EXPECT_EQ(SongOffsetFile::search(missing.path()), 0);
    // The first search queued the making of "0.offset". The second must find that pending entry,
    // since the folder itself still shows no offset file.
    EXPECT_EQ(SongOffsetFile::search(missing.path()), 0);
    EXPECT_TRUE(fs::exists(folder.dir.path() / "0.offset")) << "the writer had not moved it yet";
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
    }
    changed.notify_all();

    // `names` waits for the writer, so both moves are done and the intermediate "5.offset" is
    // gone.
    EXPECT_EQ(folder.names(), (std::set<std::string>{"3.offset", "song.json"}));
    EXPECT_EQ(SongOffsetFile::search(folder.path()), 3) << "read from the folder now";
    EXPECT_EQ(missing.names(), (std::set<std::string>{"0.offset", "song.json"}));
    // `missing` was built last, so its sink received the traces of both folders. The other folder
    // adds none of these, as it had an offset file from the start.
    EXPECT_EQ(missing.count("Offset file not found. Creating one @: "), 1) << "made once, not once a start";
}
