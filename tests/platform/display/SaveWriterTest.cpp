// The saves' writer: the game's thread hands a text over and goes on while the disk holds the
// write; a burst of changes comes to the write under way and the newest; a write cut at any of
// its steps leaves the old save or the new one whole, and the next start clears what it left.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/display/SaveWriter.h"
#include "platform/display/SharedObject.h"
#include "runtime/AtomicWrite.h"
#include "runtime/Serializer.h"
#include "tests/support/TempDir.h"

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
// named as a temporary, a file beside the save named as an older version's temporary.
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
    const fs::path besideTheSave = fs::path(file) += ".12345.tmp";
    writeText(besideTheSave, "an older version's, or the player's");
    const std::vector<std::string> others = {"notes.txt", "tuvolo.sol.999999999.tmp"};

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
        const std::vector<std::string> left = writingFolder();
        const bool leaves = step == "write" || step == "sync" || step == "rename";
        EXPECT_EQ(std::count(left.begin(), left.end(), "tuvolo.sol." + std::to_string(child) + ".tmp"),
                  leaves);

        SharedObject::dropCache(); // the next start
        const auto next = SharedObject::getLocal("tuvolo", "corvane");
        EXPECT_EQ(next->data.get("volume").asFloat(), c.replaced ? 0.75 : 0.5);
        EXPECT_EQ(next->data.get("autosave").asString(), chart) << "the save is whole";
        EXPECT_EQ(writingFolder(), others) << "the cut write's temporary went, and nothing else";
        EXPECT_TRUE(fs::exists(besideTheSave));
        writeText(file, oldText);
    }
}
