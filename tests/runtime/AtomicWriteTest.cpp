#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "runtime/AtomicWrite.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

using testsupport::slurp;

class AtomicWriteTest : public ::testing::Test {
protected:
    testsupport::TempDir temp;
    const fs::path dir = temp.path();
    size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {})); }
};

} // namespace

TEST_F(AtomicWriteTest, WritesWholeAndReplaces) {
    const fs::path file = dir / "a.txt";
    for (bool sync : {false, true}) {
        EXPECT_FALSE(rt::writeFileAtomically(file, "first", sync));
        EXPECT_EQ(slurp(file), "first");
        EXPECT_FALSE(rt::writeFileAtomically(file, std::string(100000, 'x'), sync));
        EXPECT_EQ(slurp(file).size(), 100000u);
        EXPECT_FALSE(rt::writeFileAtomically(file, "", sync));
        EXPECT_EQ(slurp(file), "");
    }
    EXPECT_EQ(entries(), 1u) << "no temporary file is left";
}

TEST_F(AtomicWriteTest, FailuresAreReportedAndKeepTheOldFile) {
    const fs::path file = dir / "save.txt";
    struct Case {
        const char* what;
        std::function<std::error_code()> write;
    };
    const Case cases[] = {
        {"the disk fills up",
         [&] {
             testsupport::FileSizeLimit full(1000);
             return rt::writeFileAtomically(file, std::string(5000, 'n'));
         }},
        {"the temporary name is taken by a folder",
         [&] {
             fs::create_directory(dir / "save.txt.tmp");
             auto ec = rt::writeFileAtomically(file, "new");
             fs::remove(dir / "save.txt.tmp");
             return ec;
         }},
        {"the folder is missing", [&] { return rt::writeFileAtomically(dir / "no" / "save.txt", "new"); }},
        {"the path is a folder", [&] { return rt::writeFileAtomically(dir, "new"); }},
        {"a device that is always full", [&] { return rt::writeFileAtomically("/dev/full", "new", true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(rt::writeFileAtomically(file, "old"));
        EXPECT_TRUE(c.write());
        EXPECT_EQ(slurp(file), "old");
        EXPECT_EQ(entries(), 1u) << "no temporary file is left";
    }
}
