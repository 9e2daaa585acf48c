// Saving through the save dialog: the text written whole where the user chose, the file it
// replaces kept as ".bak", and the events that follow on the game thread; a failed write
// leaves the old file whole and no temporary file behind.

#include "platform/display/FileReference.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/app/FileDialog.h"
#include "platform/display/IOErrorEvent.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using app::FileDialogAnswer;

class FileReferenceTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::vector<app::FileDialog::Answer> dialogs;
    std::vector<std::string> proposals;
    std::vector<std::string> events; // type, and the error's text
    Ref<display::FileReference> file;

    void SetUp() override {
        app::setFileDialog([this](const std::string& proposal, app::FileDialog::Answer answer) {
            proposals.push_back(proposal);
            dialogs.push_back(std::move(answer));
        });
        file = make<display::FileReference>();
        for (const char* type : {"complete", "cancel", "ioError"})
            file->addEventListener(type, [this](display::Event& e) {
                const auto* error = dynamic_cast<display::IOErrorEvent*>(&e);
                events.push_back(e.type + (error ? ": " + error->text : std::string()));
            });
    }
    void TearDown() override {
        file = nullptr;
        app::setFileDialog(nullptr);
        app::FileDialog::pumpCompletions();
    }

    void write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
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
    EXPECT_TRUE(events.empty());
    app::FileDialog::pumpCompletions();
    app::FileDialog::pumpCompletions();
    EXPECT_EQ(events, (std::vector<std::string>{"complete"}));
    EXPECT_EQ(testsupport::slurp(target), "new chart");
    EXPECT_EQ(testsupport::slurp(dir.path() / "dad duel.json.bak"), "old chart");
    EXPECT_EQ(file->name, "dad duel.json");
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"dad duel.json", "dad duel.json.bak"}));

    // A second save keeps the last version as the backup.
    ASSERT_TRUE(file->save("newest chart", "dad duel.json"));
    dialogs[1](FileDialogAnswer::chosen(target.string()));
    app::FileDialog::pumpCompletions();
    EXPECT_EQ(testsupport::slurp(target), "newest chart");
    EXPECT_EQ(testsupport::slurp(dir.path() / "dad duel.json.bak"), "new chart");
}

TEST_F(FileReferenceTest, OutcomesOtherThanAWrite) {
    const fs::path blocker = dir.path() / "notAFolder";
    write(blocker, "old file");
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        dialogs.clear();
        ASSERT_TRUE(file->save("chart", "x.json"));
        ASSERT_EQ(dialogs.size(), 1u);
        dialogs[0](c.answer);
        app::FileDialog::pumpCompletions();
        EXPECT_EQ(events, std::vector<std::string>{c.event});
        EXPECT_EQ(testsupport::slurp(blocker), "old file");
        EXPECT_EQ(folderEntries(), std::vector<std::string>{"notAFolder"}) << "nothing written, nothing left";
        EXPECT_FALSE(file->pending());
    }
}

TEST_F(FileReferenceTest, OneDialogAtATimeAndNoneAfterTheObjectGoes) {
    ASSERT_TRUE(file->save("chart", "a.json"));
    EXPECT_FALSE(file->save("chart", "a.json"));
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(app::FileDialog::open(), 1u);

    // The holder lets go while the dialog is open: it closes, and a late answer finds nothing.
    file = nullptr;
    EXPECT_EQ(app::FileDialog::open(), 0u);
    dialogs[0](FileDialogAnswer::chosen((dir.path() / "a.json").string()));
    app::FileDialog::pumpCompletions();
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(fs::exists(dir.path() / "a.json"));
}
