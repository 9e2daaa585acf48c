#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "platform/app/Application.h"
#include "platform/display/Error.h"
#include "platform/display/SaveWriter.h"
#include "platform/display/SharedObject.h"
#include "runtime/AtomicWrite.h"
#include "runtime/Serializer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporaryNames.h"

using display::SharedObject;
namespace fs = std::filesystem;

namespace {

// A flush hands its text to the writer's thread: what the file holds is read once it is idle.
std::string slurp(const fs::path& p) {
    EXPECT_TRUE(SharedObject::waitForWrites());
    return testsupport::slurp(p);
}

void spit(const fs::path& p, const std::string& text) {
    EXPECT_TRUE(SharedObject::waitForWrites());
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The writer's temporary for file, in its own folder beside the file: the name its writes try
// first while names are held (testsupport::TemporaryNames).
fs::path writingTemporary(const fs::path& file) {
    return file.parent_path() / display::SaveWriter::TEMPORARY_FOLDER / rt::temporaryBeside(file).filename();
}

// The writer's own folder beside file: it goes once no write uses it.
fs::path writingFolder(const fs::path& file) {
    return file.parent_path() / display::SaveWriter::TEMPORARY_FOLDER;
}

class SharedObjectTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        char pattern[] = "/tmp/tuvolo-so-XXXXXX";
        dir = mkdtemp(pattern);
        SharedObject::dropCache();
        SharedObject::setStorageDirectory(dir);
    }
    void TearDown() override {
        SharedObject::dropCache();
        SharedObject::setStorageDirectory(std::nullopt);
        fs::remove_all(dir);
    }
};

} // namespace

TEST_F(SharedObjectTest, WritesAndReadsBackInANewRun) {
    auto so = SharedObject::getLocal("tuvolo", "corvane");
    EXPECT_EQ(so->filePath(), dir.string() + "/corvane/tuvolo.sol");
    so->data.set("volume", 0.5);
    so->data.set("mute", false);
    ASSERT_EQ(so->flush(), SharedObject::FLUSHED);
    EXPECT_EQ(slurp(dir / "corvane" / "tuvolo.sol"), "oy6:volumed0.5y4:mutefg");
    EXPECT_FALSE(fs::exists(writingFolder(dir / "corvane" / "tuvolo.sol")));

    SharedObject::dropCache();
    auto again = SharedObject::getLocal("tuvolo", "corvane");
    EXPECT_NE(again, so);
    EXPECT_EQ(again->data.get("volume").asFloat(), 0.5);
    EXPECT_FALSE(again->data.get("mute").asBool());
}

TEST_F(SharedObjectTest, OneObjectPerNameAndPath) {
    auto a = SharedObject::getLocal("save", "p");
    a->data.set("unsaved", 1);
    auto b = SharedObject::getLocal("save", "p");
    EXPECT_EQ(a, b);
    EXPECT_TRUE(b->data.sameReference(a->data));
    EXPECT_NE(SharedObject::getLocal("save", "q"), a);
    EXPECT_EQ(SharedObject::getLocal("save"), SharedObject::getLocal("save", ""));
}

TEST_F(SharedObjectTest, NameRules) {
    for (const char* bad :
         {"", "a b", "a~", "a%", "a&", "a\\b", "a;", "a:", "a\"", "a'", "a,", "a<", "a>", "a?", "a#"}) {
        SCOPED_TRACE(bad);
        try {
            SharedObject::getLocal(std::string(bad), "p");
            ADD_FAILURE() << "accepted";
        } catch (const display::Error& e) {
            EXPECT_EQ(e.message(), "Error #2134: Cannot create SharedObject.");
        }
    }
    EXPECT_THROW(SharedObject::getLocal(std::nullopt), display::Error);

    struct Case {
        const char* name;
        const char* path;
        const char* file;
    };
    const Case cases[] = {
        {"nexus", nullptr, "/nexus.sol"},
        {"a//b", "", "/#a/b.sol"},
        {"/x/y/z/", "p", "p/#x/#y/z.sol"},
        {"../up", "p", "p/#../up.sol"},
    };
    for (const auto& c : cases) {
        auto so = SharedObject::getLocal(std::string(c.name),
                                         c.path ? std::optional<std::string>(c.path) : std::nullopt);
        EXPECT_EQ(fs::path(so->filePath()).lexically_normal(),
                  fs::path(dir.string() + "/" + c.file).lexically_normal())
            << c.name;
    }
}

TEST_F(SharedObjectTest, PathsStayInsideTheStorageDirectory) {
    for (const char* bad : {"..", "../../x", "a/../../b", "a/./b", ".", "a b", "a:b", "a\\..\\b"}) {
        SCOPED_TRACE(bad);
        try {
            SharedObject::getLocal("save", std::string(bad));
            ADD_FAILURE() << "accepted";
        } catch (const display::Error& e) {
            EXPECT_EQ(e.message(), "Error #2134: Cannot create SharedObject.");
        }
    }
    // One file, one object: spellings of the same name and path are one save, so one flush
    // cannot silently undo another.
    struct Spelling {
        const char *name, *path;
    };
    const std::vector<std::vector<Spelling>> same = {
        {{"a", "p"}, {"a/", "p"}, {"/a", "p/"}, {"a", "/p"}, {"a", "p//"}},
        {{"b", "p/q"}, {"b", "p//q/"}, {"b/", "/p/q"}},
        {{"c/d", ""}, {"c//d/", ""}, {"c/d", "/"}},
    };
    for (const auto& group : same) {
        auto first = SharedObject::getLocal(std::string(group.front().name), std::string(group.front().path));
        EXPECT_TRUE(fs::path(first->filePath()).lexically_normal().string().rfind(dir.string() + "/", 0) ==
                    0);
        for (const auto& spelling : group) {
            SCOPED_TRACE(std::string(spelling.name) + " in " + spelling.path);
            EXPECT_EQ(SharedObject::getLocal(std::string(spelling.name), std::string(spelling.path)), first);
        }
    }
    EXPECT_EQ(SharedObject::getLocal("b", "p/q")->filePath(), dir.string() + "/p/q/b.sol");
}

TEST_F(SharedObjectTest, EmptyRecordWritesNothing) {
    auto so = SharedObject::getLocal("empty", "p");
    EXPECT_EQ(so->flush(), SharedObject::FLUSHED);
    EXPECT_FALSE(fs::exists(dir / "p"));
}

TEST_F(SharedObjectTest, ExitFlushWritesEveryObject) {
    SharedObject::getLocal("one", "p")->data.set("a", 1);
    SharedObject::getLocal("two")->data.set("b", "x");
    SharedObject::flushAll();
    EXPECT_EQ(slurp(dir / "p" / "one.sol"), "oy1:ai1g");
    EXPECT_EQ(slurp(dir / "two.sol"), "oy1:by1:xg");
}

TEST_F(SharedObjectTest, FailedWriteKeepsTheOldFile) {
    const fs::path file = dir / "corvane" / "tuvolo.sol";
    auto so = SharedObject::getLocal("tuvolo", "corvane");
    so->data.set("score", 1);
    ASSERT_EQ(so->flush(), SharedObject::FLUSHED);
    // A folder at every name the temporary file may take makes the write fail, as a full disk
    // would.
    ASSERT_TRUE(SharedObject::waitForWrites());
    const testsupport::TemporaryNames names({7}, true);
    fs::create_directories(writingTemporary(file));
    so->data.set("score", 2);
    testing::internal::CaptureStderr();
    // Handed over; the writer's failure is told by the flushes after it, which hand the text
    // over again.
    EXPECT_EQ(so->flush(), SharedObject::FLUSHED);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(SharedObject::waitForWrites());
        EXPECT_EQ(so->flush(), SharedObject::PENDING);
    }
    ASSERT_TRUE(SharedObject::waitForWrites());
    const std::string trace = testing::internal::GetCapturedStderr();
    // Told where it failed, once for writes that fail in a row (menus flush every frame).
    const std::string told = "cannot write " + file.string() + ": ";
    EXPECT_NE(trace.find(told), std::string::npos) << trace;
    EXPECT_EQ(trace.find(told), trace.rfind(told)) << trace;
    EXPECT_EQ(slurp(file), "oy5:scorei1g");
    EXPECT_EQ(so->data.get("score").asInt(), 2);

    fs::remove_all(writingTemporary(file));
    EXPECT_EQ(so->flush(), SharedObject::PENDING) << "the last write failed; this one goes again";
    EXPECT_EQ(slurp(file), "oy5:scorei2g");
    EXPECT_EQ(so->flush(), SharedObject::FLUSHED);
    EXPECT_FALSE(fs::exists(writingFolder(file))) << "the writer's folder goes once empty";
}

TEST_F(SharedObjectTest, UndecodableFileIsKeptAside) {
    for (const char* text : {"garbage", "oy3:abc", "i5", "cy3:Foog", ""}) {
        SCOPED_TRACE(text);
        SharedObject::dropCache();
        fs::remove(dir / "corvane" / "tuvolo.sol.bad");
        spit(dir / "corvane" / "tuvolo.sol", text);
        auto so = SharedObject::getLocal("tuvolo", "corvane");
        ASSERT_TRUE(so->data.isRecord());
        EXPECT_EQ(so->data.size(), 0u);
        EXPECT_TRUE(fs::exists(dir / "corvane" / "tuvolo.sol.bad"));
        EXPECT_EQ(slurp(dir / "corvane" / "tuvolo.sol.bad"), text);
        so->data.set("fresh", true);
        ASSERT_EQ(so->flush(), SharedObject::FLUSHED);
        EXPECT_EQ(slurp(dir / "corvane" / "tuvolo.sol.bad"), text);
    }
}

// Each run that meets an unreadable save keeps it under a name of its own: the one kept by
// an earlier run (an older version's ".bad" too) stays, the names sort oldest first, and once
// KEPT_ASIDE are there the oldest but the first goes. The first stays for good: it is the
// one that held the player's progress when a hand edit went wrong and was retried, start after
// start. Other files beside them are never touched.
TEST_F(SharedObjectTest, EveryUnreadableSaveIsKeptUnderItsOwnNameAndTheFirstStays) {
    const fs::path save = dir / "corvane" / "tuvolo.sol";
    spit(fs::path(save) += ".bad-notes", "the player's own");
    spit(fs::path(save) += ".bad-0002x", "not ours either");
    std::vector<std::string> written;
    for (int run = 1; run <= 12; ++run) {
        SCOPED_TRACE(run);
        SharedObject::dropCache();
        const std::string text = "oy7:botplaytrue" + std::to_string(run);
        written.push_back(text);
        spit(save, text);
        auto so = SharedObject::getLocal("tuvolo", "corvane");
        EXPECT_EQ(so->data.size(), 0u);
        const auto kept = SharedObject::takeKeptAside();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].file.string(), save.string());
        EXPECT_EQ(kept[0].why, "it does not decode");
        EXPECT_EQ(slurp(kept[0].keptAs), text);
        EXPECT_TRUE(SharedObject::takeKeptAside().empty()) << "told once";
        so->data.set("fresh", run);
        ASSERT_EQ(so->flush(), SharedObject::FLUSHED);
    }
    std::vector<std::string> names, contents;
    for (const auto& entry : fs::directory_iterator(dir / "corvane"))
        if (entry.path().filename().string().rfind("tuvolo.sol.bad", 0) == 0)
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        if (name != "tuvolo.sol.bad-notes" && name != "tuvolo.sol.bad-0002x")
            contents.push_back(slurp(dir / "corvane" / name));
    EXPECT_EQ(names,
              (std::vector<std::string>{"tuvolo.sol.bad", "tuvolo.sol.bad-0002x", "tuvolo.sol.bad-0006",
                                        "tuvolo.sol.bad-0007", "tuvolo.sol.bad-0008", "tuvolo.sol.bad-0009",
                                        "tuvolo.sol.bad-0010", "tuvolo.sol.bad-0011", "tuvolo.sol.bad-0012",
                                        "tuvolo.sol.bad-notes"}));
    std::vector<std::string> expected{written.front()};
    expected.insert(expected.end(), written.end() - (SharedObject::KEPT_ASIDE - 1), written.end());
    EXPECT_EQ(contents, expected);
    EXPECT_EQ(slurp(fs::path(save) += ".bad-notes"), "the player's own");
}

// A save cannot be that large: a file over the bound is moved aside by its size alone, without
// a byte of it read, and the game starts afresh. A valid record padded with blanks past the
// bound would read if the reader went on, and a sparse file far over it would take the
// machine's memory; one of exactly the bound is read. Anything but a regular file (a pipe
// nothing writes to) is moved aside too, without waiting on it.
TEST_F(SharedObjectTest, ASaveOverTheBoundIsKeptAsideUnread) {
    const fs::path save = dir / "corvane" / "tuvolo.sol";
    const std::string record = "oy1:ai1g";
    const auto padded = [&](std::uint64_t bytes) {
        return [&, bytes] {
            std::ofstream out(save, std::ios::binary);
            out << record;
            const std::string blanks(1 << 20, ' ');
            for (std::uint64_t left = bytes - record.size(); left > 0;) {
                const std::uint64_t n = std::min<std::uint64_t>(left, blanks.size());
                out.write(blanks.data(), std::streamsize(n));
                left -= n;
            }
        };
    };
    const std::uint64_t farOver = std::uint64_t{64} << 30;
    const struct {
        const char* what;
        std::function<void()> make;
        bool read;
        std::string why;
    } cases[] = {
        {"a record padded to the bound", padded(SharedObject::MAX_FILE_BYTES), true, ""},
        {"a record padded a byte past it", padded(SharedObject::MAX_FILE_BYTES + 1), false,
         "it is " + std::to_string(SharedObject::MAX_FILE_BYTES + 1) + " bytes, over the " +
             std::to_string(SharedObject::MAX_FILE_BYTES) + " a save may hold"},
        {"a sparse file far over it",
         [&] {
             spit(save, record);
             fs::resize_file(save, farOver);
         },
         false, "it is " + std::to_string(farOver) + " bytes, over the "},
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(save.c_str(), 0600), 0); }, false, "it is not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SharedObject::dropCache();
        fs::remove_all(dir / "corvane");
        fs::create_directories(dir / "corvane");
        c.make();
        const std::uintmax_t size = fs::is_regular_file(save) ? fs::file_size(save) : 0;
        auto so = SharedObject::getLocal("tuvolo", "corvane");
        const auto kept = SharedObject::takeKeptAside();
        if (c.read) {
            EXPECT_TRUE(kept.empty());
            EXPECT_EQ(so->data.get("a").toInt(), 1);
            continue;
        }
        EXPECT_EQ(so->data.size(), 0u);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].why.rfind(c.why, 0), 0u) << kept[0].why;
        EXPECT_EQ(kept[0].keptAs, fs::path(save) += ".bad");
        EXPECT_EQ(fs::is_regular_file(kept[0].keptAs) ? fs::file_size(kept[0].keptAs) : 0, size)
            << "moved whole";
        so->data.set("fresh", true);
        EXPECT_EQ(so->flush(), SharedObject::FLUSHED);
        EXPECT_EQ(slurp(save), "oy5:freshtg");
    }
}

// An unreadable save that cannot be moved aside (every name it could take held, or no number
// left past the last kept one) is left exactly as it is, the trace says why, and nothing of
// this run is written over it: not by a flush, not at exit.
TEST_F(SharedObjectTest, AnUnreadableSaveThatCannotBeKeptIsNeverWrittenOver) {
    const fs::path save = dir / "corvane" / "tuvolo.sol";
    const struct {
        const char* what;
        std::function<void()> block;
        std::string why;
    } cases[] = {
        {"the numbering at its end", [&] { spit(fs::path(save) += ".bad-999999999", "the last number"); },
         "no name is left for it: tuvolo.sol.bad-999999999 is the last a kept save may take"},
        {"every name it could take held by a folder",
         [&] {
             fs::create_directories(fs::path(save) += ".bad");
             for (int number = 2; number <= 16; ++number) {
                 char name[32];
                 std::snprintf(name, sizeof name, ".bad-%04d", number);
                 fs::create_directories(fs::path(save) += name);
             }
         },
         "the names it could take are held"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SharedObject::dropCache();
        fs::remove_all(dir / "corvane");
        c.block();
        spit(save, "oy7:botplaytrue");
        testing::internal::CaptureStderr();
        auto so = SharedObject::getLocal("tuvolo", "corvane");
        const std::string trace = testing::internal::GetCapturedStderr();
        EXPECT_NE(trace.find("cannot keep " + save.string() + " aside: " + c.why), std::string::npos)
            << trace;
        const auto kept = SharedObject::takeKeptAside();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_TRUE(kept[0].keptAs.empty());
        EXPECT_EQ(kept[0].why, "it does not decode");
        EXPECT_EQ(kept[0].whyNotMoved, c.why);
        so->data.set("fresh", true);
        EXPECT_EQ(so->flush(), SharedObject::PENDING);
        SharedObject::flushAll();
        EXPECT_EQ(slurp(save), "oy7:botplaytrue");
    }
}

// A save kept aside by an older version as ".bad" is the oldest; the next goes beside it.
TEST_F(SharedObjectTest, AnEarlierBadFileIsKept) {
    const fs::path save = dir / "corvane" / "tuvolo.sol";
    spit(fs::path(save) += ".bad", "first");
    spit(save, "second");
    SharedObject::getLocal("tuvolo", "corvane");
    EXPECT_EQ(slurp(fs::path(save) += ".bad"), "first");
    EXPECT_EQ(slurp(fs::path(save) += ".bad-0002"), "second");
}

TEST(SharedObjectStorage, FollowsXdgDataHome) {
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(SharedObject::defaultStorageDirectory("tenvar", "Game File"),
              fs::path("/data/home/tenvar/Game File"));
    setenv("XDG_DATA_HOME", "relative", 1); // not absolute: ignored
    setenv("HOME", getenv("HOME") ? getenv("HOME") : "/root", 1);
    EXPECT_EQ(SharedObject::defaultStorageDirectory("c", "f"),
              fs::path(getenv("HOME")) / ".local" / "share" / "c" / "f");
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST(SharedObjectApplication, StoredUnderCompanyAndFileAndFlushedAtExit) {
    char pattern[] = "/tmp/tuvolo-xdg-XXXXXX";
    const fs::path xdg = mkdtemp(pattern);
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    SharedObject::dropCache();
    {
        app::Application application;
        application.setMeta("company", "tenvar");
        application.setMeta("file", "Sundae Glow Tuvolo Rilo Mod");
        auto so = SharedObject::getLocal("tuvolo", "corvane");
        so->data.set("volume", 1);
        EXPECT_FALSE(fs::exists(so->filePath()));
        application.exit(0);
        EXPECT_EQ(application.finishExit(), 0);
        EXPECT_EQ(slurp(xdg / "tenvar" / "Sundae Glow Tuvolo Rilo Mod" / "corvane" / "tuvolo.sol"),
                  "oy6:volumei1g");
    }
    SharedObject::dropCache();
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    fs::remove_all(xdg);
}

// A save is read within the reader's bound, counted on its values as well as its bytes, and
// whatever is read is written back with more: the writer's bound leaves room for a run's
// changes. One value past the reader's bound, in however small a file, and the save is put
// aside unread, told as an unreadable one is.
TEST_F(SharedObjectTest, ASaveAtTheReadBoundIsWrittenBackWithMoreAndOnePastItIsPutAside) {
    const fs::path save = dir / "corvane" / "tuvolo.sol";
    const std::uint64_t count = rt::kSaveReadBound.values;
    // A record of one array: the record, its field's name and the array are three values.
    const auto nullRun = [](std::uint64_t n) { return "oy1:aau" + std::to_string(n) + "hg"; };
    const auto ints = [](std::uint64_t n) {
        std::string text = "oy1:aa";
        for (std::uint64_t i = 0; i < n; ++i)
            text += "i1";
        return text + "hg";
    };
    // "oy1:ay<length>:aaa...g", of bytes in all.
    const auto longString = [](std::uint64_t bytes) {
        const std::uint64_t length = bytes - 8 - std::to_string(bytes).size();
        return "oy1:ay" + std::to_string(length) + ":" + std::string(length, 'a') + "g";
    };
    const std::string valuesPast =
        "it holds more than " + std::to_string(count) + " values, past what a save may hold";
    const struct {
        const char* what;
        std::string text;
        std::string why; // empty: read
    } cases[] = {
        {"a run of nulls to the count of values", nullRun(count - 3), ""},
        {"one null past it", nullRun(count - 2), valuesPast},
        {"ints to the count of values", ints(count - 3), ""},
        {"one int past it", ints(count - 2), valuesPast},
        {"a string to the bound on bytes", longString(SharedObject::MAX_FILE_BYTES), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SharedObject::dropCache();
        fs::remove_all(dir / "corvane");
        spit(save, c.text);
        ASSERT_EQ(fs::file_size(save), c.text.size());
        auto so = SharedObject::getLocal("tuvolo", "corvane");
        const auto kept = SharedObject::takeKeptAside();
        if (!c.why.empty()) {
            EXPECT_EQ(so->data.size(), 0u);
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(kept[0].why, c.why);
            EXPECT_EQ(slurp(fs::path(save) += ".bad"), c.text) << "moved whole";
            continue;
        }
        EXPECT_TRUE(kept.empty());
        ASSERT_EQ(so->data.size(), 1u);
        // The run's changes: a setting, and scores for a hundred songs.
        so->data.set("fresh", true);
        rt::Dynamic scores = rt::Dynamic::map();
        for (int song = 0; song < 100; ++song)
            scores.set("song" + std::to_string(song) + "-hard", song * 1000);
        so->data.set("songScores", scores);
        ASSERT_EQ(so->flush(), SharedObject::FLUSHED);
        const std::string written = slurp(save);
        EXPECT_EQ(written.rfind(c.text.substr(0, c.text.size() - 1), 0), 0u) << "what was read, then more";
        EXPECT_GT(written.size(), c.text.size());
    }
}

// A save that cannot be reached (a link to a place that does not exist, as a save kept on a disk
// that is not mounted, or something on the way to it that is not a folder) is told as an
// unreadable save is, left as it is, and nothing of this run is written in its place: once the
// disk is back, the save there is the player's. A link to a save not yet written, in a folder
// that is there, is no such save: the first flush writes through it.
TEST_F(SharedObjectTest, ASaveThatCannotBeReachedIsToldAndLeftAsItIs) {
    const fs::path folder = dir / "corvane";
    const fs::path save = folder / "tuvolo.sol";
    const struct {
        const char* what;
        std::function<void()> make;
        std::string why; // empty: no save yet, written through
    } cases[] = {
        {"the save a link to a disk not mounted",
         [&] {
             fs::create_directories(folder);
             fs::create_symlink("/nonexistent-disk/saves/tuvolo.sol", save);
         },
         "it is a link to /nonexistent-disk/saves/tuvolo.sol, which cannot be reached (No such file or "
         "directory)"},
        {"its folder a link to a disk not mounted",
         [&] { fs::create_symlink("/nonexistent-disk/corvane", folder); },
         folder.string() +
             " on its way is a link to /nonexistent-disk/corvane, which cannot be reached (No such "
             "file or directory)"},
        {"its folder a file", [&] { spit(folder, "not a folder"); },
         folder.string() + " on its way is not a folder"},
        {"a link to a save not written yet",
         [&] {
             fs::create_directories(dir / "elsewhere");
             fs::create_directories(folder);
             fs::create_symlink(dir / "elsewhere" / "tuvolo.sol", save);
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SharedObject::dropCache();
        fs::remove_all(folder);
        fs::remove_all(dir / "elsewhere");
        c.make();
        auto so = SharedObject::getLocal("tuvolo", "corvane");
        const auto kept = SharedObject::takeKeptAside();
        so->data.set("fresh", true);
        if (c.why.empty()) {
            EXPECT_TRUE(kept.empty());
            EXPECT_EQ(so->flush(), SharedObject::FLUSHED);
            EXPECT_EQ(slurp(dir / "elsewhere" / "tuvolo.sol"), "oy5:freshtg");
            EXPECT_TRUE(fs::is_symlink(save));
            continue;
        }
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].file, save);
        EXPECT_EQ(kept[0].why, c.why);
        EXPECT_TRUE(kept[0].keptAs.empty()) << "not moved";
        EXPECT_FALSE(kept[0].whyNotMoved.empty());
        EXPECT_EQ(so->flush(), SharedObject::PENDING);
        SharedObject::flushAll();
        EXPECT_FALSE(fs::exists(fs::path(save) += ".bad"));
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "corvane" / "tuvolo.sol.bad")));
        if (fs::is_symlink(folder)) {
            EXPECT_FALSE(fs::exists(save)) << "nothing written in its place";
        }
    }
}

TEST_F(SharedObjectTest, AValuePastTheWriteBoundIsNotWritten) {
    auto so = SharedObject::getLocal("tuvolo", "corvane");
    so->data.set("upBind", "W");
    ASSERT_EQ(so->flush(), SharedObject::FLUSHED);
    const std::string before = slurp(dir / "corvane" / "tuvolo.sol");
    // An array of more nulls than even the writer's room allows: the flush says so and the last
    // good file stays.
    rt::Dynamic nulls = rt::Dynamic::array();
    nulls.asArray().resize(rt::kSaveWriteBound.values + 1);
    so->data.set("downBind", nulls);
    EXPECT_THROW(so->flush(), rt::Error);
    EXPECT_EQ(slurp(dir / "corvane" / "tuvolo.sol"), before);
    SharedObject::flushAll(); // traces the refusal, writes nothing
    EXPECT_EQ(slurp(dir / "corvane" / "tuvolo.sol"), before);
    SharedObject::dropCache();
    EXPECT_EQ(SharedObject::getLocal("tuvolo", "corvane")->data.get("upBind").toString(), "W");
}

// A record whose text would pass the writer's bound on a save's size is not written either.
// The last good file stays.
TEST_F(SharedObjectTest, ARecordOverTheBoundIsNotWritten) {
    auto so = SharedObject::getLocal("tuvolo", "corvane");
    so->data.set("upBind", "W");
    ASSERT_EQ(so->flush(), SharedObject::FLUSHED);
    const std::string before = slurp(dir / "corvane" / "tuvolo.sol");
    // Every blank takes three bytes in the file.
    so->data.set("downBind", std::string(SharedObject::MAX_WRITTEN_BYTES / 3 + 1, ' '));
    EXPECT_THROW(so->flush(), rt::Error);
    EXPECT_EQ(slurp(dir / "corvane" / "tuvolo.sol"), before);
    EXPECT_FALSE(fs::exists(writingFolder(dir / "corvane" / "tuvolo.sol"))) << "nothing was written";
}

TEST_F(SharedObjectTest, AFlushWritesOnlyWhenTheRecordChangedSinceTheFileWasWrittenOrRead) {
    const fs::path file = dir / "corvane" / "tuvolo.sol";
    // Each change is made in place, through containers the record shares with its holders.
    const std::vector<std::pair<const char*, std::function<void(const rt::Dynamic&)>>> changes = {
        {"a top-level value", [](const rt::Dynamic& d) { d.set("frames", 11); }},
        {"an Int turned Float", [](const rt::Dynamic& d) { d.set("frames", 10.0); }},
        {"0 turned -0", [](const rt::Dynamic& d) { d.set("offset", -0.0); }},
        {"a score in the nested map", [](const rt::Dynamic& d) { d.get("songScores").set("vude", 1); }},
        {"an element pushed in place",
         [](const rt::Dynamic& d) { d.get("windows").asArray().push_back(true); }},
        {"an element changed in place", [](const rt::Dynamic& d) { d.get("windows").asArray()[0] = false; }},
        {"the same keys in another order",
         [](const rt::Dynamic& d) {
             d.asRecord().remove("frames");
             d.set("frames", 10);
         }},
        {"one character of a long text",
         [](const rt::Dynamic& d) {
             std::string text = d.get("autosave").asString();
             text.back() = 'y';
             d.set("autosave", text);
         }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        SharedObject::dropCache();
        fs::remove(file);
        auto so = SharedObject::getLocal("tuvolo", "corvane");
        so->data.set("frames", 10);
        so->data.set("offset", 0.0);
        rt::Dynamic scores = rt::Dynamic::map();
        scores.set("vude", 0);
        so->data.set("songScores", scores);
        so->data.set("windows", rt::Dynamic::array({true, true}));
        so->data.set("autosave", std::string(300000, 'x'));
        ASSERT_EQ(so->flush(), SharedObject::FLUSHED);
        const std::string written = slurp(file);

        // A file changed behind our back shows whether a flush wrote.
        spit(file, "untouched");
        EXPECT_EQ(so->flush(), SharedObject::FLUSHED);
        EXPECT_EQ(slurp(file), "untouched") << "nothing changed, nothing written";

        change(so->data);
        EXPECT_EQ(so->flush(), SharedObject::FLUSHED);
        EXPECT_NE(slurp(file), "untouched");
        SharedObject::dropCache();
        const auto reread = SharedObject::getLocal("tuvolo", "corvane");
        EXPECT_NE(slurp(file), written) << "the change reached the disk";

        // A record as it was read is the file's: flushing it writes nothing.
        const std::string reached = slurp(file);
        spit(file, "untouched");
        EXPECT_EQ(reread->flush(), SharedObject::FLUSHED);
        EXPECT_EQ(slurp(file), "untouched");
        spit(file, reached);
    }
}

TEST_F(SharedObjectTest, AReplacedRecordIsComparedByWhatItHolds) {
    const fs::path file = dir / "p" / "one.sol";
    auto so = SharedObject::getLocal("one", "p");
    so->data.set("a", 1);
    ASSERT_EQ(so->flush(), SharedObject::FLUSHED);
    spit(file, "untouched");
    rt::Dynamic same = rt::Dynamic::record();
    same.set("a", 1);
    so->data = same;
    so->flush();
    EXPECT_EQ(slurp(file), "untouched");
    rt::Dynamic other = rt::Dynamic::record();
    other.set("a", 2);
    so->data = other;
    so->flush();
    EXPECT_EQ(slurp(file), "oy1:ai2g");
}
