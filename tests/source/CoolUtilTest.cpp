// Text lists, difficulty names, integer ranges and display rounding.

#include <gtest/gtest.h>

#include "source/CoolUtil.h"
#include "source/HelperFunctions.h"
#include "tests/source/AssetTree.h"

using Lines = std::vector<std::string>;

// Whitespace goes from both ends of the whole text and of each line, so the first case loses its
// two trailing breaks but keeps the empty line between b and c. Text with nothing left still gives
// one empty line, not an empty list.
TEST(CoolUtil, TextFilesBecomeTrimmedLines) {
    struct Case {
        const char* what;
        std::string text;
        Lines lines;
    } cases[] = {
        {"windows line ends, an inner empty line, trailing breaks",
         "a \r\n b\n\n c \n\n",
         {"a", "b", "", "c"}},
        {"tabs and form feeds", "\t\fx\t\n\vy\r", {"x", "y"}},
        {"empty", "", {""}},
        {"only whitespace", " \r\n\t ", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AssetTree tree;
        tree.write("assets/data/list.txt", c.text);
        tree.list("default", "assets/data/list.txt", display::AssetType::TEXT);
        EXPECT_EQ(CoolUtil::coolTextFile("assets/data/list.txt"), c.lines);
    }
}

// Unlike an empty file, a list that can't be read gives no lines at all.
TEST(CoolUtil, AMissingOrRefusedListIsEmpty) {
    AssetTree tree;
    std::vector<std::string> traced;
    // The sink holds a reference to the local vector, so the previous one is put back before the
    // test returns.
    auto previous = rt::setTraceSink([&](const std::string& line) { traced.push_back(line); });
    EXPECT_EQ(CoolUtil::coolTextFile("assets/data/freeplaySonglist.txt"), Lines{});
    EXPECT_EQ(CoolUtil::coolTextFile("assets/data/../../x.txt"), Lines{});
    rt::setTraceSink(previous);
    // One trace line for each of the two failed reads.
    EXPECT_EQ(traced.size(), 2u);
}

TEST(CoolUtil, DifficultiesAndRanges) {
    EXPECT_EQ(CoolUtil::difficultyFromInt(0), "Easy");
    EXPECT_EQ(CoolUtil::difficultyFromInt(1), "Normal");
    EXPECT_EQ(CoolUtil::difficultyFromInt(2), "Hard");
    EXPECT_EQ(CoolUtil::difficultyFromInt(3), std::nullopt);
    EXPECT_EQ(CoolUtil::difficultyFromInt(-1), std::nullopt);
    EXPECT_EQ(CoolUtil::numberArray(4), (std::vector<Int>{0, 1, 2, 3}));
    // The second argument is the start and the first the excluded end; a start past the end gives
    // an empty list, not a countdown.
    EXPECT_EQ(CoolUtil::numberArray(4, 2), (std::vector<Int>{2, 3}));
    EXPECT_EQ(CoolUtil::numberArray(2, 4), std::vector<Int>{});
}

// Ties go towards positive infinity, not away from zero: -0.125 to 2 places scales to -12.5, which
// becomes -12 and so -0.12. Both 0.125 and 12.5 are exact in binary, so these are true ties.
TEST(HelperFunctions, TruncateFloatRoundsHalvesUp) {
    struct Case {
        Float number;
        Int precision;
        Float expected;
    } cases[] = {
        {93.456, 2, 93.46}, {0.125, 2, 0.13}, {-0.125, 2, -0.12},   {12.5, 0, 13},
        {99.999, 2, 100},   {-12.5, 0, -12},  {87.6543, 3, 87.654},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(HelperFunctions::truncateFloat(c.number, c.precision), c.expected)
            << c.number << " to " << c.precision;
}
