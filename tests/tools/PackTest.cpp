#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "runtime/AtomicWrite.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporaryNames.h"
#include "tools/assetgen/Pack.h"

namespace fs = std::filesystem;

namespace {

using testsupport::slurp;

class PackWriteTest : public ::testing::Test {
protected:
    testsupport::TempDir temp;
    const fs::path dir = temp.path();
};

// The one generator linked in here: a run over named generators runs it alone.
void oneNote(assetgen::Pack& pack) {
    pack.writeText("default", "assets/data/note.txt", assetgen::AssetType::TEXT, "note\n");
}
ASSETGEN_GENERATOR("test-note", oneNote);

} // namespace

// With no names every generator runs, then the start-up manifests and the stamp are written.
TEST_F(PackWriteTest, AWholeRunEndsWithTheStamp) {
    ASSERT_EQ(assetgen::generatePack(dir), 0);
    EXPECT_EQ(slurp(dir / "manifest" / ".stamp"), "ok\n");
    for (const char* library : {"default", "shared", "songs", "tutorial", "week1", "week4", "week6"})
        EXPECT_NE(slurp(dir / "manifest" / (std::string(library) + ".json")).find("\"assets\""),
                  std::string::npos)
            << library;
}

// A nearly full disk once left empty manifests and a stamp that kept the build from ever
// generating the pack again; now the run fails and the stamp is gone.
TEST_F(PackWriteTest, AFailedWriteFailsTheRunAndDropsTheStamp) {
    struct Case {
        const char* what;
        std::function<int()> run;
    };
    const Case cases[] = {
        {"the disk is nearly full",
         [&] {
             testsupport::FileSizeLimit full(8);
             return assetgen::generatePack(dir);
         }},
        {"a manifest cannot be written",
         [&] {
             fs::remove(dir / "manifest" / "songs.json");
             fs::create_directory(dir / "manifest" / "songs.json");
             const int result = assetgen::generatePack(dir);
             fs::remove(dir / "manifest" / "songs.json");
             return result;
         }},
        {"the stamp cannot be written",
         [&] {
             // A folder holds every name the stamp's temporary may take.
             const testsupport::TemporaryNames names({7}, true);
             fs::create_directory(rt::temporaryBeside(dir / "manifest" / ".stamp"));
             const int result = assetgen::generatePack(dir);
             fs::remove(rt::temporaryBeside(dir / "manifest" / ".stamp"));
             return result;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(assetgen::generatePack(dir), 0);
        fs::remove(dir / "manifest" / "week1.json"); // so that the next run must write something
        EXPECT_NE(c.run(), 0);
        EXPECT_FALSE(fs::exists(dir / "manifest" / ".stamp"));
        for (const auto& entry : fs::directory_iterator(dir / "manifest")) {
            EXPECT_NE(fs::file_size(entry.path()), 0u) << entry.path();
            EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
        }
    }
}

TEST_F(PackWriteTest, AnUnwritableAssetIsAnError) {
    assetgen::Pack pack(dir);
    pack.writeLoose("assets/a.bin", {1, 2, 3});
    testsupport::FileSizeLimit full(100);
    EXPECT_THROW(pack.writeLoose("assets/a.bin", std::vector<std::uint8_t>(1000, 7)), std::runtime_error);
    EXPECT_EQ(slurp(dir / "assets" / "a.bin"), std::string("\1\2\3"));
    EXPECT_EQ(pack.filesWritten(), 1u);
}

// A run over named generators writes their files only: its manifests would list part of each
// library, and a stamp would make the build take the part for the whole pack.
TEST_F(PackWriteTest, ANamedRunWritesItsGeneratorsFilesWithoutManifestsOrStamp) {
    ASSERT_EQ(assetgen::generatePack(dir, {"test-note"}), 0);
    EXPECT_EQ(slurp(dir / "assets" / "data" / "note.txt"), "note\n");
    EXPECT_FALSE(fs::exists(dir / "manifest"));

    const fs::path other = temp.path() / "other";
    EXPECT_EQ(assetgen::generatePack(other, {"test-note", "no-such-generator"}), 2);
    EXPECT_FALSE(fs::exists(other)) << "nothing is written when a name is unknown";
}
