// Whole-file reads: the exact bytes of a file of any size, an empty file as no bytes (not a
// failure), a missing one as a failure, files whose size the file system does not know
// (a pipe, a proc file) read to their end all the same, and anything past the caller's cap
// refused, sized or not, without taking its size in memory first.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "platform/display/FileBytes.h"
#include "tests/support/LargestAllocation.h"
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
        const auto read = readFileBytes(path, display::kMaxAssetFileBytes);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->size(), c.bytes.size());
        EXPECT_TRUE(*read == c.bytes);
    }
    EXPECT_FALSE(readFileBytes((dir.path() / "missing").string(), display::kMaxAssetFileBytes).has_value());
    // A folder opens but cannot be read (nor is the size its file system gives it allocated).
    EXPECT_FALSE(readFileBytes(dir.path().string(), display::kMaxAssetFileBytes).has_value());
}

TEST(FileBytes, FilesWithoutASizeAreReadToTheirEnd) {
    // A proc file reports a size of 0 but has content.
    const auto status = readFileBytes("/proc/self/status", display::kMaxAssetFileBytes);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(std::string(status->begin(), status->end()).find("Name:"), std::string::npos);

    // A pipe, written by another thread while it is read.
    testsupport::TempDir dir;
    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string sent(100000, 'p');
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << sent; });
    const auto piped = readFileBytes(fifo, display::kMaxAssetFileBytes);
    writer.join();
    ASSERT_TRUE(piped.has_value());
    EXPECT_EQ(std::string(piped->begin(), piped->end()), sent);
}

TEST(FileBytes, NothingPastTheCapIsTaken) {
    testsupport::TempDir dir;
    const std::string atCap = (dir.path() / "at cap").string(), overCap = (dir.path() / "over cap").string();
    std::ofstream(atCap, std::ios::binary) << std::string(1000, 'a');
    std::ofstream(overCap, std::ios::binary) << std::string(1001, 'a');
    // A sized file far beyond memory (sparse, so it costs no disk) is refused on its size,
    // before anything is allocated for it.
    const std::string huge = (dir.path() / "huge").string();
    std::ofstream(huge, std::ios::binary).put('h');
    std::filesystem::resize_file(huge, std::uint64_t{1} << 40);
    struct Case {
        const char* what;
        std::string path;
        std::uint64_t cap;
        bool read;
    };
    const Case cases[] = {
        {"a file of the cap's size", atCap, 1000, true},
        {"a file a byte over the cap", overCap, 1000, false},
        {"a sparse terabyte", huge, display::kMaxAssetFileBytes, false},
        {"a proc file longer than the cap", "/proc/self/status", 16, false},
        {"an endless device", "/dev/zero", 1 << 20, false},
        {"an empty file with no room at all", "/dev/null", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::LargestAllocation largest;
        const auto read = readFileBytes(c.path, c.cap);
        ASSERT_EQ(read.has_value(), c.read);
        if (read) {
            EXPECT_LE(read->size(), c.cap);
        }
        // Reads stop one byte past the cap; a growing buffer may take twice that.
        if (largest.available()) {
            EXPECT_LE(largest.bytes(), 2 * (c.cap + 64 * 1024));
        }
    }

    // A pipe that ends exactly at the cap is read whole.
    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << std::string(70000, 'q'); });
    const auto piped = readFileBytes(fifo, 70000);
    writer.join();
    ASSERT_TRUE(piped.has_value());
    EXPECT_EQ(piped->size(), 70000u);
}
