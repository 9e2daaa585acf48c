// The saves' writer: the game's thread hands a text over and goes on while the disk holds the
// write; a burst of changes comes to the write under way and the newest, and waiting files take
// turns; a write cut at any of its steps leaves the old save or the new one whole, and the next
// start clears what it left, never a live write's temporary; two runs on one folder (in two
// process id spaces) never undo each other's writes; whatever stands at the writer's folder, a
// save is written, and one that cannot be is told once.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sched.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/display/SaveWriter.h"
#include "platform/display/SharedObject.h"
#include "runtime/AtomicWrite.h"
#include "runtime/Serializer.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporaryNames.h"

using display::SaveWriter;
using display::SharedObject;
namespace fs = std::filesystem;

namespace {

void writeText(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

class SaveWriterTest : public ::testing::Test {
protected:
    testsupport::TempDir temp;
    const fs::path dir = temp.path();
    const fs::path file = dir / "corvane" / "tuvolo.sol";
    void SetUp() override {
        SharedObject::dropCache();
        SharedObject::setStorageDirectory(dir);
    }
    void TearDown() override {
        SharedObject::dropCache();
        SharedObject::setStorageDirectory(std::nullopt);
    }
    std::vector<std::string> writingFolder() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(file.parent_path() / SaveWriter::TEMPORARY_FOLDER, ec), end;
             !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// A disk that holds every write until the test lets it go, then writes for real; it counts the
// writes begun.
class HeldDisk {
public:
    HeldDisk() {
        SaveWriter::instance().setDisk(
            [this](const fs::path& file, const rt::SerialText& text, const display::SaveWriter::How& how) {
                std::unique_lock<std::mutex> lock(mutex_);
                ++begun_;
                changed_.notify_all();
                changed_.wait_for(lock, std::chrono::minutes(3), [this] { return released_; });
                lock.unlock();
                return SaveWriter::writeToDisk(file, text, how);
            });
    }
    ~HeldDisk() {
        release();
        EXPECT_TRUE(SharedObject::waitForWrites());
        SaveWriter::instance().setDisk(nullptr);
    }
    // Waits (minutes at most) until n writes have begun.
    bool waitForBegun(int n) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(3), [&] { return begun_ >= n; });
    }
    int begun() {
        std::lock_guard<std::mutex> lock(mutex_);
        return begun_;
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int begun_ = 0;
    bool released_ = false;
};

// A write of a file by the real disk in a child process, held at one of its steps until the
// test lets it go, or cut there as a process's end cuts it. The child is process 1 of a process
// id space of its own where the system lets the test make one (as two runs of the game in two
// containers are), so that two of them share their process id; a plain child elsewhere. With
// rounds, the file is written that often, held in the first.
class ChildWrite {
public:
    ChildWrite(const fs::path& file, const std::string& text, const std::string& holdAt, bool cut = false,
               int rounds = 1) {
        // The test lets it go with a byte, not by closing its end: a later child holds a copy.
        int held[2], go[2];
        if (::pipe(held) != 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, go) != 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        child_ = ::fork();
        if (child_ == 0) {
            ::alarm(120); // a hang ends the child, and the test's checks say so
            ::close(held[0]);
            ::close(go[1]);
            const pid_t writer = ::unshare(CLONE_NEWPID) == 0 ? ::fork() : 0;
            if (writer == 0) {
                const rt::SerialText serial(text);
                int failed = 0;
                for (int round = 0; round < rounds; ++round) {
                    failed += static_cast<bool>(
                        SaveWriter::writeToDisk(file, serial, {false, true}, [&](std::string_view at) {
                            if (round > 0 || at != holdAt) return;
                            const pid_t id = ::getpid();
                            (void)!::write(held[1], &id, sizeof id);
                            if (cut) ::_exit(0);
                            char c;
                            (void)!::read(go[0], &c, 1); // until the test lets it go
                        }));
                }
                ::_exit(failed ? 3 : 0);
            }
            int status = 0;
            if (writer < 0 || ::waitpid(writer, &status, 0) != writer) ::_exit(5);
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 6);
        }
        ::close(held[1]);
        ::close(go[0]);
        held_ = held[0];
        go_ = go[1];
    }
    ~ChildWrite() {
        finish();
        if (held_ >= 0) ::close(held_);
    }
    ChildWrite(const ChildWrite&) = delete;
    ChildWrite& operator=(const ChildWrite&) = delete;

    // Waits until the write is at its step: its process id there (1 in a space of its own), or
    // -1 when it ended first.
    pid_t waitHeld() {
        pid_t id = -1;
        return ::read(held_, &id, sizeof id) == static_cast<ssize_t>(sizeof id) ? id : -1;
    }
    // Lets the write go on.
    void release() {
        if (go_ >= 0) (void)!::send(go_, "g", 1, MSG_NOSIGNAL); // a child that ended reads none
        if (go_ >= 0) ::close(go_);
        go_ = -1;
    }
    // Lets the write go on and waits for its end: 0 when every write succeeded (or the write was
    // cut), 3 when one failed.
    int finish() {
        release();
        if (child_ <= 0) return -1;
        int status = 0;
        const pid_t ended = ::waitpid(child_, &status, 0);
        child_ = -1;
        return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t child_ = -1;
    int held_ = -1, go_ = -1;
};

} // namespace

TEST_F(SaveWriterTest, TheGameGoesOnWhileTheDiskHoldsAWriteAndABurstEndsWithTheNewest) {
    const std::string chart = std::string(300000, '{') + "\"notes\": [1, 2]}";
    auto so = SharedObject::getLocal("tuvolo", "corvane");
    so->data.set("volume", 1.0);
    so->data.set("autosave", chart);
    HeldDisk disk;
    EXPECT_EQ(so->flush(), SharedObject::FLUSHED);
    ASSERT_TRUE(disk.waitForBegun(1));
    // The writer's thread is inside the first write, held; every flush of a burst (volume keys,
    // Settings presses) hands its text over and returns meanwhile.
    for (int step = 1; step <= 20; ++step) {
        so->data.set("volume", 1.0 - step / 20.0);
        so->data.set("frames", step);
        EXPECT_EQ(so->flush(), SharedObject::FLUSHED);
    }
    EXPECT_FALSE(fs::exists(file)) << "no flush waited for the disk";
    EXPECT_EQ(disk.begun(), 1);
    disk.release();
    ASSERT_TRUE(SharedObject::waitForWrites());
    EXPECT_EQ(disk.begun(), 2) << "the write under way and the newest text; no stale one between";

    SharedObject::dropCache();
    const auto next = SharedObject::getLocal("tuvolo", "corvane");
    EXPECT_EQ(next->data.get("volume").asFloat(), 0.0);
    EXPECT_EQ(next->data.get("frames").asInt(), 20);
    EXPECT_EQ(next->data.get("autosave").asString(), chart);
    EXPECT_TRUE(writingFolder().empty()) << "the writer's folder goes once empty";
}

// A write cut at each of its steps (the process's end while the writer's thread was inside it)
// leaves the old save or the new one whole; the next start reads it and removes the cut write's
// temporary, and nothing that is not one: a file of the player's in the writer's folder, a link
// named as a temporary, an older version's temporary of a process that runs, a file beside the
// save named as an older version's temporary.
TEST_F(SaveWriterTest, AWriteCutAtAnyStepLeavesAWholeSaveAndTheNextStartClearsItsTemporary) {
    const std::string chart = std::string(200000, '[') + "end";
    {
        auto so = SharedObject::getLocal("tuvolo", "corvane");
        so->data.set("volume", 0.5);
        so->data.set("autosave", chart);
        ASSERT_EQ(so->flush(), SharedObject::FLUSHED);
        ASSERT_TRUE(SharedObject::waitForWrites());
    }
    const std::string oldText = testsupport::slurp(file);
    rt::Dynamic changed = rt::Unserializer::run(oldText);
    changed.set("volume", 0.75);
    rt::SerialCache cache;
    const rt::SerialText newText = rt::Serializer::pieces(changed, cache);

    const fs::path writing = file.parent_path() / SaveWriter::TEMPORARY_FOLDER;
    fs::create_directories(writing);
    writeText(writing / "notes.txt", "the player's");
    fs::create_symlink(file, writing / "tuvolo.sol.999999999.tmp");
    fs::create_symlink(file, writing / "tuvolo.sol.00000000000000aa.tmp");
    // An older version's, named by the id of a process that runs: its writer took no lock.
    writeText(writing / "tuvolo.sol.1.tmp", "an older version's, or the player's");
    const fs::path besideTheSave = fs::path(file) += ".12345.tmp";
    writeText(besideTheSave, "an older version's, or the player's");
    const std::vector<std::string> others = {"notes.txt", "tuvolo.sol.00000000000000aa.tmp",
                                             "tuvolo.sol.1.tmp", "tuvolo.sol.999999999.tmp"};

    struct Case {
        const char* step;
        bool replaced;
    };
    const Case cases[] = {{"folder", false}, {"create", false},     {"write", false}, {"sync", false},
                          {"rename", false}, {"sync folder", true}, {"", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        const std::string step = c.step;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(120); // a hang ends the child, and the check below says so
            const std::error_code ec = SaveWriter::writeToDisk(file, newText, {}, [&](std::string_view at) {
                if (at == step) ::_exit(0);
            });
            ::_exit(ec ? 3 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // Cut once its temporary is made and before its rename, the write leaves it.
        const bool leaves = step == "write" || step == "sync" || step == "rename";
        EXPECT_EQ(writingFolder().size(), others.size() + leaves);

        SharedObject::dropCache(); // the next start
        const auto next = SharedObject::getLocal("tuvolo", "corvane");
        EXPECT_EQ(next->data.get("volume").asFloat(), c.replaced ? 0.75 : 0.5);
        EXPECT_EQ(next->data.get("autosave").asString(), chart) << "the save is whole";
        EXPECT_EQ(writingFolder(), others) << "the cut write's temporary went, and nothing else";
        EXPECT_TRUE(fs::exists(besideTheSave));
        writeText(file, oldText);
    }
}

// Two runs of the game on one save folder whose writers have one process id (each process 1 of
// its own id space, and drawing the same random parts for their names too): one held at its
// rename while the other has made its temporary and not written it yet. Each renames its own
// temporary: the first's text whole, then the second's, both told as written.
TEST_F(SaveWriterTest, TwoRunsWhoseWritersShareAProcessIdNeitherUndoesTheOther) {
    ASSERT_TRUE(SharedObject::waitForWrites()); // no write of this process's under way as it forks
    fs::create_directories(file.parent_path());
    writeText(file, "the save before");
    const testsupport::TemporaryNames names({1});
    const std::string first(300000, 'a'), second(200000, 'b');
    {
        ChildWrite a(file, first, "rename");
        const pid_t idA = a.waitHeld();
        ASSERT_GT(idA, 0);
        ChildWrite b(file, second, "write");
        const pid_t idB = b.waitHeld();
        ASSERT_GT(idB, 0);
        if (idA != idB) std::fprintf(stderr, "no process id spaces here: the two writers' ids differ\n");
        EXPECT_EQ(a.finish(), 0);
        EXPECT_TRUE(testsupport::slurp(file) == first)
            << "its own text whole, not the other's unwritten temporary: " << testsupport::slurp(file).size()
            << " bytes";
        EXPECT_EQ(b.finish(), 0);
        EXPECT_TRUE(testsupport::slurp(file) == second) << testsupport::slurp(file).size() << " bytes";
        EXPECT_TRUE(writingFolder().empty()) << "no temporary is left";
    }

    // Many writes of both at once: none fails, and the save is always one of them whole.
    ChildWrite a(file, first, "folder", false, 40);
    ChildWrite b(file, second, "folder", false, 40);
    ASSERT_GT(a.waitHeld(), 0);
    ASSERT_GT(b.waitHeld(), 0);
    a.release();
    b.release();
    for (int read = 0; read < 200; ++read) {
        const std::string now = testsupport::slurp(file);
        ASSERT_TRUE(now == first || now == second) << "a read found " << now.size() << " bytes";
    }
    EXPECT_EQ(a.finish(), 0) << "no write failed";
    EXPECT_EQ(b.finish(), 0) << "no write failed";
    const std::string last = testsupport::slurp(file);
    EXPECT_TRUE(last == first || last == second) << last.size() << " bytes";
    EXPECT_TRUE(writingFolder().empty()) << "no temporary is left";
}

// A run's start clears what a cut write left (its temporary's lock went with its process) and
// keeps the temporary of a write under way in another run (which holds its lock until the
// rename), whatever process ids the two have: in the writer's folder, and beside the save where
// that folder could not be used when they wrote. Another file's temporary beside the save stays.
TEST_F(SaveWriterTest, AStartClearsACutWritesTemporaryAndNotOneOfAWriteUnderWay) {
    ASSERT_TRUE(SharedObject::waitForWrites()); // no write of this process's under way as it forks
    const fs::path writing = file.parent_path() / SaveWriter::TEMPORARY_FOLDER;
    struct Place {
        const char* what;
        bool folderUsable;
    };
    for (const Place place : {Place{"in the writer's folder", true}, Place{"beside the save", false}}) {
        SCOPED_TRACE(place.what);
        std::error_code ignored;
        fs::remove_all(file.parent_path(), ignored);
        fs::create_directories(file.parent_path());
        writeText(file, "the save before");
        if (!place.folderUsable) writeText(writing, "the player's notes");
        const fs::path anothers = file.parent_path() / "notes.txt.0123456789abcdef.tmp";
        writeText(anothers, "another file's");
        const auto temporaries = [&] {
            std::vector<std::string> names;
            std::error_code ec; // the writer's folder goes once empty
            for (fs::directory_iterator it(place.folderUsable ? writing : file.parent_path(), ec), end;
                 !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                if (name.starts_with("tuvolo.sol.") && name.ends_with(".tmp")) names.push_back(name);
            }
            std::sort(names.begin(), names.end());
            return names;
        };

        ChildWrite cut(file, "cut short", "write", true);
        ASSERT_GT(cut.waitHeld(), 0);
        EXPECT_EQ(cut.finish(), 0);
        const std::vector<std::string> leftByTheCut = temporaries();
        ASSERT_EQ(leftByTheCut.size(), 1u);

        ChildWrite live(file, "the live one's", "rename");
        ASSERT_GT(live.waitHeld(), 0);
        std::vector<std::string> liveOnes = temporaries();
        ASSERT_EQ(liveOnes.size(), 2u) << "the live write made a temporary of its own";
        liveOnes.erase(std::find(liveOnes.begin(), liveOnes.end(), leftByTheCut[0]));

        EXPECT_EQ(rt::clearTemporaries(file, SaveWriter::TEMPORARY_FOLDER), 1);
        EXPECT_EQ(temporaries(), liveOnes) << "the live write's temporary stays";
        EXPECT_EQ(live.finish(), 0);
        EXPECT_EQ(testsupport::slurp(file), "the live one's");
        EXPECT_TRUE(temporaries().empty());
        EXPECT_EQ(testsupport::slurp(anothers), "another file's");
        EXPECT_EQ(fs::is_regular_file(fs::symlink_status(writing)), !place.folderUsable);
    }
}

// A file handed over again at every write of it (the editor's copy at every edit) does not hold
// back another one waiting: the next write after the copy's is the other file's.
TEST_F(SaveWriterTest, AFileHandedOverAtEveryWriteDoesNotHoldBackTheOthers) {
    SaveWriter& writer = SaveWriter::instance();
    ASSERT_TRUE(SharedObject::waitForWrites());
    const fs::path copy = dir / "editor.sol", settings = dir / "nexus.sol";
    const auto text = std::make_shared<const rt::SerialText>(std::string("x"));
    constexpr long kEdits = 20;
    std::vector<std::string> written; // by the writer's thread, read once it is idle
    writer.setDisk([&](const fs::path& to, const rt::SerialText&, const SaveWriter::How&) {
        written.push_back(to.filename().string());
        // Each edit's copy is handed over while the last one is written; the settings once.
        const long copies = std::count(written.begin(), written.end(), "editor.sol");
        if (to == copy && copies < kEdits) writer.write(copy, text, {false, true});
        if (to == copy && copies == 1) writer.write(settings, text, {false, true});
        return std::error_code();
    });
    writer.write(copy, text, {false, true});
    const bool idle = SharedObject::waitForWrites();
    writer.setDisk(nullptr);
    ASSERT_TRUE(idle);
    ASSERT_EQ(written.size(), static_cast<size_t>(kEdits + 1));
    EXPECT_EQ(std::find(written.begin(), written.end(), "nexus.sol") - written.begin(), 1)
        << "right after the copy's write under way, not after every edit";
}

// Whatever stands at the name of the writer's folder, the save is written (its temporary goes
// beside it), what stands there stays as it was, and nothing is told: there is no failure.
TEST_F(SaveWriterTest, WhateverStandsAtTheWritersFolderTheSaveIsWritten) {
    const fs::path writing = file.parent_path() / SaveWriter::TEMPORARY_FOLDER;
    const fs::path elsewhere = dir / "elsewhere";
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        std::function<void()> make;
        std::function<bool()> stayed;
    };
    const Case cases[] = {
        {"a file", [&] { writeText(writing, "the player's notes"); },
         [&] {
             return fs::is_regular_file(fs::symlink_status(writing)) &&
                    testsupport::slurp(writing) == "the player's notes";
         }},
        {"a link to a folder elsewhere",
         [&] {
             fs::create_directory(elsewhere);
             fs::create_directory_symlink(elsewhere, writing);
         },
         [&] {
             return fs::is_symlink(writing) && fs::read_symlink(writing) == elsewhere &&
                    fs::is_empty(elsewhere);
         }},
        {"a named pipe", [&] { ::mkfifo(writing.c_str(), 0600); },
         [&] { return fs::is_fifo(fs::symlink_status(writing)); }},
        // Left by a run as root: the owner is another's. A user who cannot give a folder away
        // stands in with one of mode 0, which it cannot open either.
        {"another user's folder",
         [&] {
             fs::create_directory(writing);
             writeText(writing / "tuvolo.sol.0123456789abcdef.tmp", "a cut write's of that user");
             if (root) {
                 (void)!::chown(writing.c_str(), 65534, 65534);
                 (void)!::chown((writing / "tuvolo.sol.0123456789abcdef.tmp").c_str(), 65534, 65534);
             } else {
                 fs::permissions(writing, fs::perms::none);
             }
         },
         [&] {
             fs::permissions(writing, fs::perms::owner_all, fs::perm_options::add);
             return fs::is_regular_file(writing / "tuvolo.sol.0123456789abcdef.tmp");
         }},
        {"a folder this user cannot write",
         [&] {
             fs::create_directory(writing);
             writeText(writing / "notes.txt", "the player's");
             fs::permissions(writing, fs::perms(0555));
         },
         [&] {
             fs::permissions(writing, fs::perms::owner_all, fs::perm_options::add);
             return testsupport::slurp(writing / "notes.txt") == "the player's";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SharedObject::dropCache(); // a new run
        std::error_code ignored;
        fs::remove_all(file.parent_path(), ignored);
        fs::remove_all(elsewhere, ignored);
        fs::create_directories(file.parent_path());
        c.make();
        auto so = SharedObject::getLocal("tuvolo", "corvane");
        so->data.set("volume", 0.25);
        EXPECT_EQ(so->flush(), SharedObject::FLUSHED);
        ASSERT_TRUE(SharedObject::waitForWrites());
        EXPECT_EQ(so->flush(), SharedObject::FLUSHED) << "the write did not fail";
        EXPECT_TRUE(SaveWriter::instance().takeFailures().empty()) << "nothing to tell";
        EXPECT_TRUE(c.stayed()) << "what stood there stays as it was";
        std::vector<std::string> beside;
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            beside.push_back(entry.path().filename().string());
        std::sort(beside.begin(), beside.end());
        EXPECT_EQ(beside, (std::vector<std::string>{".writing", "tuvolo.sol"})) << "no temporary is left";
        SharedObject::dropCache();
        EXPECT_EQ(SharedObject::getLocal("tuvolo", "corvane")->data.get("volume").asFloat(), 0.25);
    }
}

// A save that cannot be written (a full disk) is told to the player once a run: the writer's
// first failure of each file, not every retry; a later run tells it again.
TEST_F(SaveWriterTest, ASaveThatCannotBeWrittenIsToldOnceARun) {
    SaveWriter& writer = SaveWriter::instance();
    SharedObject::dropCache();
    (void)writer.takeFailures();
    auto so = SharedObject::getLocal("tuvolo", "corvane");
    auto other = SharedObject::getLocal("scores", "corvane");
    const auto failTwice = [&](SharedObject& save, const std::string& text) {
        save.data.set("chart", text);
        testsupport::FileSizeLimit full(1000);
        for (int flush = 0; flush < 3; ++flush) {
            save.flush();
            ASSERT_TRUE(SharedObject::waitForWrites());
        }
        EXPECT_TRUE(save.writeFailed());
    };
    failTwice(*so, std::string(5000, 'a'));
    std::vector<SaveWriter::Failure> told = writer.takeFailures();
    ASSERT_EQ(told.size(), 1u) << "once for the failed writes in a row";
    EXPECT_EQ(told[0].file, so->filePath());
    EXPECT_NE(told[0].why, "");
    failTwice(*other, std::string(5000, 'b'));
    told = writer.takeFailures();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].file, other->filePath());

    // Written again, then failing again: told no more in this run.
    so->flush();
    ASSERT_TRUE(SharedObject::waitForWrites());
    EXPECT_FALSE(so->writeFailed());
    failTwice(*so, std::string(6000, 'c'));
    EXPECT_TRUE(writer.takeFailures().empty());

    SharedObject::dropCache(); // the next run
    auto again = SharedObject::getLocal("tuvolo", "corvane");
    failTwice(*again, std::string(7000, 'd'));
    EXPECT_EQ(writer.takeFailures().size(), 1u);
}
