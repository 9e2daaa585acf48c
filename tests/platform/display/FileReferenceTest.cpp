// Saving through the save dialog: the text written whole where the user chose, the file it
// replaces kept as ".bak", and the events that follow on the game thread; a failed write
// leaves the old file whole and no temporary file behind.

#include "platform/display/FileReference.h"
#include "runtime/AtomicWrite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/app/FileDialog.h"
#include "platform/display/IOErrorEvent.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

namespace {

namespace fs = std::filesystem;
using app::FileDialogAnswer;

// Fixture that plays the user. The file dialog is replaced by one that keeps each answer callback,
// so a test decides when, from which thread and with what each dialog is answered, then pumps the
// results and reads the events heard.
class FileReferenceTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // One callback per dialog opened, in the order of the save calls. Tests that loop clear this
    // each time round so that dialogs[0] is the newest.
    std::vector<app::FileDialog::Answer> dialogs;
    std::vector<std::string> proposals;
    std::vector<std::string> events; // type, and the error's text
    Ref<display::FileReference> file;

    void SetUp() override {
        // The handler captures this fixture, so TearDown has to take it out again before the
        // fixture goes.
        app::setFileDialog([this](const std::string& proposal, app::FileDialog::Answer answer) {
            proposals.push_back(proposal);
            dialogs.push_back(std::move(answer));
        });
        file = make<display::FileReference>();
        for (const char* type : {"complete", "cancel", "ioError"})
            file->addEventListener(type, [this](display::Event& e) {
                // The cast gives null for "complete" and "cancel", which are then logged by type
                // alone; a failure is logged as, for example, "ioError: no file dialog".
                const auto* error = dynamic_cast<display::IOErrorEvent*>(&e);
                events.push_back(e.type + (error ? ": " + error->text : std::string()));
            });
    }
    void TearDown() override {
        // The file goes first, closing a dialog it still has open. The last pump then takes
        // answers still queued, so that they don't turn up in the next test.
        file = nullptr;
        app::setFileDialog(nullptr);
        app::FileDialog::pumpCompletions();
    }

    // The dialog's answers delivered, then the write waited for (it runs on a worker).
    void settle() {
        // Answers come first because a chosen path is what starts a write; waiting before this
        // pump would find no write to wait for.
        app::FileDialog::pumpCompletions();
        // Write results are pumped on this thread while waiting, since the events are raised from
        // the pump and not from the worker. A test that has dropped the file has nothing to wait
        // for.
        testsupport::waitFor([&] { return !file || !file->pending(); },
                             [] { display::FileReference::pumpWrites(); });
    }
    void write(const fs::path& path, const std::string& text) {
        // The temporary stream is closed at the end of the statement, so the text is in the file
        // on return. A new file gets mode 0666 less the umask, which SaveTargets counts on.
        std::ofstream(path, std::ios::binary) << text;
    }
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no set order, so the names are sorted to compare with a literal
        // list. Comparing the whole list also catches stray files.
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace

TEST_F(FileReferenceTest, AChosenPathIsWrittenAndTheOldFileKept) {
    const fs::path target = dir.path() / "dad duel.json";
    write(target, "old chart");
    ASSERT_TRUE(file->save("new chart", "dad duel.json"));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(proposals[0], "dad duel.json");

    // Answered from a worker: the event waits for the game thread's pump.
    std::thread([&] { dialogs[0](FileDialogAnswer::chosen(target.string())); }).join();
    // The worker has been joined, so the answer is already given, yet nothing is heard until this
    // thread pumps.
    EXPECT_TRUE(events.empty());
    settle();
    // Settling again shows that the event comes once: a repeat would make the list below two
    // entries long.
    settle();
    EXPECT_EQ(events, (std::vector<std::string>{"complete"}));
    EXPECT_EQ(testsupport::slurp(target), "new chart");
    EXPECT_EQ(testsupport::slurp(dir.path() / "dad duel.json.bak"), "old chart");
    EXPECT_EQ(file->name, "dad duel.json");
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"dad duel.json", "dad duel.json.bak"}));

    // A second save keeps the last version as the backup.
    ASSERT_TRUE(file->save("newest chart", "dad duel.json"));
    // The list was not cleared, so the second save's dialog is at index 1. This answer comes from
    // the test's own thread.
    dialogs[1](FileDialogAnswer::chosen(target.string()));
    settle();
    EXPECT_EQ(testsupport::slurp(target), "newest chart");
    // There is one generation of backup: "old chart" has given way to "new chart" in the .bak.
    EXPECT_EQ(testsupport::slurp(dir.path() / "dad duel.json.bak"), "new chart");
}

TEST_F(FileReferenceTest, OutcomesOtherThanAWrite) {
    // A regular file used as a parent folder makes any path below it fail with "not a directory".
    // Its text is checked in each case too.
    const fs::path blocker = dir.path() / "notAFolder";
    write(blocker, "old file");
    // System messages are built from the error codes and not spelled out, because their wording
    // belongs to the library. The dialog's own failure text must come through unchanged.
    const struct {
        const char* what;
        FileDialogAnswer answer;
        std::string event;
    } cases[] = {
        {"cancelled", FileDialogAnswer::cancelled(), "cancel"},
        {"the dialog failed", FileDialogAnswer::failed("no file dialog"), "ioError: no file dialog"},
        {"a folder that is a file", FileDialogAnswer::chosen((blocker / "x.json").string()),
         "ioError: " + std::make_error_code(std::errc::not_a_directory).message()},
        {"a missing folder", FileDialogAnswer::chosen((dir.path() / "gone" / "x.json").string()),
         "ioError: " + std::make_error_code(std::errc::no_such_file_or_directory).message()},
    };
    // The same object serves each case, so every round after the first also shows that a cancel or
    // failure leaves it able to save again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        dialogs.clear();
        ASSERT_TRUE(file->save("chart", "x.json"));
        ASSERT_EQ(dialogs.size(), 1u);
        dialogs[0](c.answer);
        settle();
        EXPECT_EQ(events, std::vector<std::string>{c.event});
        EXPECT_EQ(testsupport::slurp(blocker), "old file");
        EXPECT_EQ(folderEntries(), std::vector<std::string>{"notAFolder"}) << "nothing written, nothing left";
        EXPECT_FALSE(file->pending());
    }
}

TEST_F(FileReferenceTest, OneDialogAtATimeAndNoneAfterTheObjectGoes) {
    ASSERT_TRUE(file->save("chart", "a.json"));
    // The refused call must not open a dialog either, so the count below stays at one.
    EXPECT_FALSE(file->save("chart", "a.json"));
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(app::FileDialog::open(), 1u);

    // The holder lets go while the dialog is open: it closes, and a late answer finds nothing.
    file = nullptr;
    EXPECT_EQ(app::FileDialog::open(), 0u);
    // The callback is still held in the list and so outlives the object it was made for; calling
    // it must do no harm.
    dialogs[0](FileDialogAnswer::chosen((dir.path() / "a.json").string()));
    // Without this pump the checks below would prove nothing, as the answer could still be waiting
    // in the queue.
    app::FileDialog::pumpCompletions();
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(fs::exists(dir.path() / "a.json"));
}

// Each kind of target against the mode and content it ends with and the message heard. A
// mode that lets nobody write (a file or folder) is refused for every user, root included.
TEST_F(FileReferenceTest, SaveTargets) {
    // Two cases use this file: once as the real chart behind a link, once as a bystander that a
    // leftover link points to.
    const fs::path linked = dir.path() / "linked.json";
    // Passed to every save, but it counts only when the dialog is unavailable. The folder exists
    // only in the case that creates it.
    const fs::path fallback = dir.path() / "data" / "charts";
    // A temporary a killed save left beside the file: another writer's for all a save knows.
    fs::path leftover;
    // An empty written path marks a case that must fail. The mode and old text are then checked
    // only if the chosen path is a regular file, so the pipe and the read-only folder give 0 for
    // the mode.
    struct Case {
        const char* what;
        std::function<fs::path()> prepare; // the path the dialog answers
        bool withDialog;
        std::string event;
        fs::path written;    // where the text is found afterwards, or the old text stays
        mode_t mode;         // of that file
        std::string oldText; // the .bak's text beside it, "" for none
    };
    // The paths are worked out here, but the files are made when prepare runs inside the loop,
    // after the folder is emptied. The lambdas capture by reference, which lets them set leftover
    // for the checks that follow.
    const Case cases[] = {
        {"a private file",
         [&] {
             write(dir.path() / "a.json", "old");
             // Under the umask set below a new file would get 0644, so finding 0600 afterwards
             // shows that the old file's mode was carried over.
             fs::permissions(dir.path() / "a.json", fs::perms(0600));
             return dir.path() / "a.json";
         },
         true, "complete", dir.path() / "a.json", 0600, "old"},
        {"a read-only file",
         [&] {
             write(dir.path() / "a.json", "old");
             fs::permissions(dir.path() / "a.json", fs::perms(0444));
             return dir.path() / "a.json";
         },
         true,
         "ioError: the file is read-only",
         {},
         0444,
         ""},
        {"a link to a chart",
         [&] {
             write(linked, "old");
             fs::permissions(linked, fs::perms(0640));
             // The new text and the .bak must land beside linked.json, with a.json still a link to
             // it.
             fs::create_symlink(linked, dir.path() / "a.json");
             return dir.path() / "a.json";
         },
         true, "complete", linked, 0640, "old"},
        {"a named pipe",
         [&] {
             ::mkfifo((dir.path() / "a.json").c_str(), 0644);
             // Opening a pipe for writing blocks until something reads it, so the save has to
             // refuse it by its type.
             return dir.path() / "a.json";
         },
         true,
         "ioError: it is not a regular file",
         {},
         0,
         ""},
        {"a read-only folder",
         [&] {
             fs::create_directory(dir.path() / "ro");
             fs::permissions(dir.path() / "ro", fs::perms(0555));
             return dir.path() / "ro" / "a.json";
         },
         true,
         "ioError: the folder is read-only",
         {},
         0,
         ""},
        {"a temporary file left read-only by a killed save",
         [&] {
             write(dir.path() / "a.json", "old");
             // Stands for a save that died halfway: the read-only "half" file must neither stop
             // the new save nor outlive it.
             leftover = rt::temporaryBeside(dir.path() / "a.json");
             write(leftover, "half");
             fs::permissions(leftover, fs::perms(0444));
             return dir.path() / "a.json";
         },
         true, "complete", dir.path() / "a.json", 0644, "old"},
        {"a temporary file left as a link elsewhere",
         [&] {
             write(dir.path() / "a.json", "old");
             write(linked, "other");
             leftover = rt::temporaryBeside(dir.path() / "a.json");
             // Writing through this link would overwrite "other" in linked.json, which is checked
             // after the save.
             fs::create_symlink(linked, leftover);
             return dir.path() / "a.json";
         },
         true, "complete", dir.path() / "a.json", 0644, "old"},
        {"no dialog on the desktop",
         [&] {
             fs::create_directories(fallback);
             write(fallback / "a.json", "old");
             // No path is chosen here: the save falls back to its folder argument and the proposed
             // name, giving data/charts/a.json.
             return fs::path();
         },
         false, "complete", fallback / "a.json", 0644, "old"},
    };
    // Fixes the mode of newly created files whatever the caller's umask: 0666 less 022 is 0644, as
    // the cases expect. The umask belongs to the whole process, so it is put back after the loop.
    const mode_t mask = ::umask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        // Owner rights are given back before the removal pass, since a folder without write
        // permission would keep its entries. The error code stops a failure here from throwing.
        for (const auto& entry : fs::directory_iterator(dir.path()))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        for (const auto& entry : fs::directory_iterator(dir.path()))
            fs::remove_all(entry.path(), ignored);
        events.clear();
        dialogs.clear();
        // Must be emptied before prepare runs, or the last case's name would excuse a stray
        // temporary in this one.
        leftover.clear();
        const fs::path chosen = c.prepare();
        ASSERT_TRUE(file->save("new", "a.json", fallback));
        ASSERT_EQ(dialogs.size(), 1u);
        dialogs[0](c.withDialog ? FileDialogAnswer::chosen(chosen.string())
                                : FileDialogAnswer::unavailable("no file dialog"));
        settle();
        EXPECT_EQ(events, std::vector<std::string>{c.event});
        EXPECT_FALSE(file->pending());
        if (!c.written.empty()) {
            EXPECT_EQ(testsupport::slurp(c.written), "new");
            EXPECT_EQ(fs::status(c.written).permissions() & fs::perms::mask, fs::perms(c.mode));
            // The path reported is the one the user chose, even when it is a link and the text
            // went to the file behind it. Without a dialog it is the fallback file.
            EXPECT_EQ(file->path, c.withDialog ? chosen.string() : c.written.string());
            EXPECT_EQ(file->savedWithoutDialog, !c.withDialog);
            if (!c.oldText.empty()) {
                EXPECT_EQ(testsupport::slurp(c.written.string() + ".bak"), c.oldText);
                // The backup keeps the old file's mode as well, so a 0600 chart does not become
                // readable to others through its .bak.
                EXPECT_EQ(fs::status(c.written.string() + ".bak").permissions() & fs::perms::mask,
                          fs::perms(c.mode));
            }
        } else if (fs::is_regular_file(chosen)) {
            // Reached by the read-only file alone: the pipe is not a regular file, and nothing
            // exists at the path in the read-only folder.
            EXPECT_EQ(testsupport::slurp(chosen), "old");
            EXPECT_EQ(fs::status(chosen).permissions() & fs::perms::mask, fs::perms(c.mode));
        }
        // Recursive, so that temporaries in the read-only and fallback folders are found too. The
        // planted leftover is judged separately below.
        for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
            if (entry.path().extension() == ".tmp" && entry.path() != leftover)
                ADD_FAILURE() << "a temporary file is left: " << entry.path();
        if (!leftover.empty()) {
            // A killed save's temporary (no writer holds it) goes with the next save of its file;
            // a link at such a name is not the save's to remove.
            if (fs::is_symlink(fs::symlink_status(leftover)))
                EXPECT_TRUE(fs::exists(fs::symlink_status(leftover))) << "not the save's to remove";
            else
                EXPECT_FALSE(fs::exists(fs::symlink_status(leftover))) << "a killed save's temporary stays";
        }
        // The check is tied to the word "elsewhere" in the case's name; renaming that case would
        // silently switch it off.
        if (fs::is_regular_file(linked) && std::string(c.what).find("elsewhere") != std::string::npos) {
            EXPECT_EQ(testsupport::slurp(linked), "other") << "nothing is written through a leftover link";
        }
        if (fs::is_symlink(fs::symlink_status(dir.path() / "a.json"))) {
            EXPECT_EQ(fs::read_symlink(dir.path() / "a.json"), linked) << "the link stays";
        }
    }
    ::umask(mask);
    std::error_code ignored;
    // The error code keeps this from throwing when the folder is already gone, as it is once a
    // later case has emptied the directory.
    fs::permissions(dir.path() / "ro", fs::perms::owner_all, fs::perm_options::add, ignored);
}

// A save still being written when the next one of the same file starts (the editor left and
// opened again): each save succeeds, the later one's backup is the earlier one's file, and no
// temporary file is left.
TEST_F(FileReferenceTest, OverlappingSavesOfOneFileTakeTurns) {
    const fs::path target = dir.path() / "a.json";
    // A second object is needed because one object refuses a save while its dialog is open.
    auto other = make<display::FileReference>();
    std::vector<std::string> otherEvents;
    for (const char* type : {"complete", "cancel", "ioError"})
        other->addEventListener(type, [&](display::Event& e) { otherEvents.push_back(e.type); });
    // The length makes each write take longer, and a mixed or cut-off file would fail the
    // whole-text comparison.
    const std::string big(200000, 'x');
    // Whether the two writes really overlap depends on timing, hence the many rounds. The round
    // number in the text tells this round's files from the last one's.
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        dialogs.clear();
        events.clear();
        otherEvents.clear();
        const std::string first = "first " + std::to_string(round) + big;
        const std::string second = "second " + std::to_string(round) + big;
        ASSERT_TRUE(file->save(first, "a.json"));
        ASSERT_TRUE(other->save(second, "a.json"));
        ASSERT_EQ(dialogs.size(), 2u);
        dialogs[0](FileDialogAnswer::chosen(target.string()));
        // Both answers are queued before the pump, so one pump starts both writes.
        dialogs[1](FileDialogAnswer::chosen(target.string()));
        app::FileDialog::pumpCompletions();
        testsupport::waitFor([&] { return !file->pending() && !other->pending(); },
                             [] { display::FileReference::pumpWrites(); });
        ASSERT_EQ(events, std::vector<std::string>{"complete"});
        ASSERT_EQ(otherEvents, std::vector<std::string>{"complete"});
        const std::string now = testsupport::slurp(target),
                          kept = testsupport::slurp(dir.path() / "a.json.bak");
        // Either save may go first. In round 3, "first 3" with "second 3" as its backup passes,
        // and so does the reverse; a backup still holding a text of round 2 means that one save
        // did not see the other's file.
        ASSERT_TRUE((now == first && kept == second) || (now == second && kept == first))
            << "one save's backup is the other's file";
        ASSERT_EQ(folderEntries(), (std::vector<std::string>{"a.json", "a.json.bak"}));
    }
}
