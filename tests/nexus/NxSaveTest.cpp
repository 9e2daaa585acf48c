/*
 * Binds saves to a name and path, changes their data record and checks what flush returns, what it
 * tells its callback and what reaches the disk. Records live in a shared cache that outlasts a
 * single NxSave, so the fixture drops that cache and gives each test its own storage folder.
 * Writing happens on another thread, so a test waits for the writer before it reads a file or
 * expects an earlier failure to be known.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "nexus/util/NxSave.h"
#include "platform/display/SaveWriter.h"
#include "platform/display/SharedObject.h"
#include "runtime/AtomicWrite.h"
#include "tests/support/TemporaryNames.h"

namespace fs = std::filesystem;

namespace {
class NxSaveTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/tuvolo-save-XXXXXX";
        dir = mkdtemp(pattern);
        // A record cached by an earlier test would answer a bind of the same name without the new
        // folder being read.
        display::SharedObject::dropCache();
        display::SharedObject::setStorageDirectory(dir);
    }
    void TearDown() override {
        display::SharedObject::dropCache();
        display::SharedObject::setStorageDirectory(std::nullopt);
        fs::remove_all(dir);
    }
    // A flush hands the text to the save writer's thread: the file is read once it is idle.
    std::string slurp(const fs::path& p) {
        EXPECT_TRUE(display::SharedObject::waitForWrites());
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};
} // namespace

TEST_F(NxSaveTest, BindSetFlush) {
    auto save = make<NxSave>();
    EXPECT_FALSE(save->checkBinding());
    ASSERT_TRUE(save->bind("tuvolo", "corvane"));
    EXPECT_EQ(save->name, "tuvolo");
    EXPECT_EQ(save->path, "corvane");
    save->data.set("volume", 0.5);
    std::vector<bool> results;
    EXPECT_TRUE(save->flush(0, [&](Bool ok) { results.push_back(ok); }));
    EXPECT_EQ(results, std::vector<bool>{true});
    const std::string text = slurp(dir / "corvane" / "tuvolo.sol");
    ASSERT_FALSE(text.empty());
    // The first and last characters together show that the text was written from start to end and
    // not cut short.
    EXPECT_EQ(text.front(), 'o');
    EXPECT_EQ(text.back(), 'g');

    // A fresh run reads it back.
    display::SharedObject::dropCache();
    auto next = make<NxSave>();
    ASSERT_TRUE(next->bind("tuvolo", "corvane"));
    EXPECT_EQ(next->data.get("volume").asFloat(), 0.5);
}

TEST_F(NxSaveTest, InvalidNamesLeaveItUnbound) {
    for (const char* bad : {"a b", "a#", "a:b", ""}) {
        SCOPED_TRACE(bad);
        auto save = make<NxSave>();
        // Binding to a good name first shows that a refused bind also clears the earlier binding
        // and does not leave the save on "good".
        ASSERT_TRUE(save->bind("good"));
        EXPECT_FALSE(save->bind(bad, "corvane"));
        EXPECT_TRUE(save->data.isNull());
        EXPECT_FALSE(save->name);
        EXPECT_FALSE(save->path);
        bool called = false;
        // An unbound save returns false without running the callback, unlike a failed write, which
        // runs it with false.
        EXPECT_FALSE(save->flush(0, [&](Bool) { called = true; }));
        EXPECT_FALSE(called);
    }
}

TEST_F(NxSaveTest, RebindsToItsOwnNameAndPath) {
    auto save = make<NxSave>();
    ASSERT_TRUE(save->bind("tuvolo", "corvane"));
    save->data.set("volume", 1);
    // The arguments are the very fields that binding clears first.
    ASSERT_TRUE(save->bind(save->name, save->path));
    EXPECT_EQ(save->name, "tuvolo");
    EXPECT_EQ(save->path, "corvane");
    EXPECT_EQ(save->data.get("volume").asInt(), 1);

    // A null name is refused like any other bad name, also when called by name.
    EXPECT_FALSE(save->bind(std::nullopt, "corvane"));
    EXPECT_FALSE(save->checkBinding());
    Ref<rt::Object> object = save;
    EXPECT_FALSE(rt::Reflect::callMethod(object, "bind", {rt::Dynamic(), "corvane"}).asBool());
    EXPECT_FALSE(save->path);
}

TEST_F(NxSaveTest, RebindKeepsUnflushedChanges) {
    auto save = make<NxSave>();
    ASSERT_TRUE(save->bind("tuvolo", "corvane"));
    // Kept to compare identity later. Getting the same record back shows that the rebind took it
    // from the cache, where the change that was never flushed is still present.
    rt::Dynamic first = save->data;
    save->data.set("autosave", "chart");
    ASSERT_TRUE(save->bind("nexus"));
    ASSERT_TRUE(save->bind("tuvolo", "corvane"));
    EXPECT_TRUE(save->data.sameReference(first));
    EXPECT_EQ(save->data.get("autosave").asString(), "chart");
}

TEST_F(NxSaveTest, EmptyRecordFlushesWithoutWriting) {
    auto save = make<NxSave>();
    ASSERT_TRUE(save->bind("tuvolo", "corvane"));
    EXPECT_TRUE(save->flush());
    // Even the folder for the path is absent, so an empty record counts as a success before
    // anything is created on disk.
    EXPECT_FALSE(fs::exists(dir / "corvane"));
}

TEST_F(NxSaveTest, FailedWriteIsPendingAndCloseUnbinds) {
    auto save = make<NxSave>();
    ASSERT_TRUE(save->bind("tuvolo", "corvane"));
    save->data.set("x", 1);
    const fs::path file = dir / "corvane" / "tuvolo.sol";
    // A folder holds every name the writer's temporary may take.
    const testsupport::TemporaryNames names({7}, true);
    // A directory standing at the temporary's path makes opening a file there fail for every user,
    // root included, which a change of permissions would not do.
    fs::create_directories(file.parent_path() / display::SaveWriter::TEMPORARY_FOLDER /
                           rt::temporaryBeside(file).filename());
    // The writer's failure is told by the flush after it.
    EXPECT_TRUE(save->flush());
    // The first flush returned true because the text was only handed over. Without this wait the
    // second flush could run before the failure is known.
    ASSERT_TRUE(display::SharedObject::waitForWrites());
    std::vector<bool> results;
    // The close request is honoured even though the flush fails: the save ends up unbound and the
    // flag is reset.
    save->_closeRequested = true;
    EXPECT_FALSE(save->flush(0, [&](Bool ok) { results.push_back(ok); }));
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_FALSE(save->checkBinding());
    EXPECT_FALSE(save->_closeRequested);
    EXPECT_EQ(toString(NxSaveStatus::PENDING), "NxSaveStatus.PENDING");
}

TEST_F(NxSaveTest, AValueTheSaveCannotHoldFailsTheFlush) {
    auto save = make<NxSave>();
    ASSERT_TRUE(save->bind("tuvolo", "corvane"));
    save->data.set("score", 3);
    save->data.set("callback", rt::Dynamic::function([](const rt::Args&) { return rt::Dynamic(); }));
    std::vector<bool> results;
    // Starts as true so that the false checked below can only have come from flush.
    bool ok = true;
    // A function value cannot be written as save data. The error stays inside flush, which reports
    // false once to the callback and leaves no file, even though "score" alone could have been
    // saved.
    EXPECT_NO_THROW(ok = save->flush(0, [&](Bool done) { results.push_back(done); }));
    EXPECT_FALSE(ok);
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_FALSE(fs::exists(dir / "corvane" / "tuvolo.sol"));
}

TEST_F(NxSaveTest, ReachableByName) {
    auto save = make<NxSave>();
    Ref<rt::Object> object = save;
    rt::Reflect::callMethod(object, "bind", {"tuvolo", "corvane"});
    EXPECT_TRUE(rt::Reflect::getProperty(object, "data").isRecord());
    EXPECT_EQ(rt::Reflect::getProperty(object, "name").toString(), "tuvolo");
}

// The flush callback may bind again, flush again or drop the save itself while it runs.
TEST_F(NxSaveTest, FlushCallbackMayRebindOrDropTheSave) {
    enum class Does { Rebind, Flush, Drop };
    for (Does does : {Does::Rebind, Does::Flush, Does::Drop}) {
        SCOPED_TRACE(static_cast<int>(does));
        auto save = make<NxSave>();
        ASSERT_TRUE(save->bind("callbacks", "tuvolo"));
        save->data.set("score", 7);
        std::vector<std::string> log;
        const std::string label(64, 'x'); // on the heap: a destroyed closure shows under the sanitizer
        int calls = 0;
        std::function<void(Bool)> onComplete = [&, label](Bool ok) {
            // Only the first call acts, so a callback entered again from a nested flush cannot
            // recurse without end or add a second log entry.
            if (calls++ > 0) return;
            if (does == Does::Rebind) save->bind("callbacks", "tuvolo");
            if (does == Does::Flush) save->flush();
            // This lets go of the test's last reference while flush is still running on that
            // object, so flush has to keep what it needs alive until it returns.
            if (does == Does::Drop) save = nullptr;
            // Reading the captured label after the rebind, flush or drop shows that the closure
            // itself survived that step.
            log.push_back(label.substr(0, 1) + (ok ? " ok" : " failed"));
        };
        Ref<NxSave> holder = save; // the flush below runs on this
        holder = nullptr;
        EXPECT_TRUE(save->flush(0, onComplete));
        EXPECT_EQ(log, (std::vector<std::string>{"x ok"}));
        if (does != Does::Drop) {
            EXPECT_TRUE(save->checkBinding());
        }
    }
}
