// Whole-file reads: the exact bytes of a file of any size, an empty file as no bytes (not a
// failure), a missing one as a failure, and files whose size the file system does not know
// (a pipe, a proc file) read to their end all the same.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "platform/display/FileBytes.h"
#include "tests/support/TempDir.h"

using display::readFileBytes;

TEST(FileBytes, ReadsEveryByteOfAFileWhateverItsSize) {
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> large(3 * 1024 * 1024 + 7);
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {0x00}},
        {"text ends and nulls", {'a', 0x1a, 0x00, '\r', '\n', 0xff, 0x00}},
        {"several megabytes", large},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir.path() / c.name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()),
                   static_cast<std::streamsize>(c.bytes.size()));
        const auto read = readFileBytes(path);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->size(), c.bytes.size());
        EXPECT_TRUE(*read == c.bytes);
    }
    EXPECT_FALSE(readFileBytes((dir.path() / "missing").string()).has_value());
    // A folder opens but cannot be read (nor is the size its file system gives it allocated).
    EXPECT_FALSE(readFileBytes(dir.path().string()).has_value());
}

TEST(FileBytes, FilesWithoutASizeAreReadToTheirEnd) {
    // A proc file reports a size of 0 but has content.
    const auto status = readFileBytes("/proc/self/status");
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(std::string(status->begin(), status->end()).find("Name:"), std::string::npos);

    // A pipe, written by another thread while it is read.
    testsupport::TempDir dir;
    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string sent(100000, 'p');
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << sent; });
    const auto piped = readFileBytes(fifo);
    writer.join();
    ASSERT_TRUE(piped.has_value());
    EXPECT_EQ(std::string(piped->begin(), piped->end()), sent);
}
