/*
 * Checks the number helpers: turning a Float into an Int, arithmetic that wraps at 32 bits, and
 * reading and printing numbers as text, together with trimming and slicing strings. Apart from the
 * wrapping and trimming tests, each test loops over a table and uses SCOPED_TRACE to name the
 * entry that failed. Text without a number gives nullopt, while a Float that can't become an Int
 * gives 0 from floatToInt. FloatTextReadsBackToTheSameValue ties printing to parsing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/Numbers.h"

namespace {
constexpr Int kMax = std::numeric_limits<Int>::max();
constexpr Int kMin = std::numeric_limits<Int>::min();
const Float kInf = std::numeric_limits<Float>::infinity();
const Float kNaN = std::numeric_limits<Float>::quiet_NaN();
} // namespace

TEST(Numbers, FloatToIntTruncatesAndRefusesWhatDoesNotFit) {
    // The range is judged after the fraction is cut off: 2147483647.9 and -2147483648.9 still give
    // the two ends of Int. One whole step further gives 0, not the nearest end.
    const std::pair<Float, Int> cases[] = {
        {2.9, 2},           {-2.9, -2},
        {-0.5, 0},          {2147483647.9, kMax},
        {2147483648.0, 0},  {-2147483648.9, kMin},
        {-2147483649.0, 0}, {1e300, 0},
        {kInf, 0},          {-kInf, 0},
        {kNaN, 0},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(rt::floatToInt(value), expected);
    }
}

TEST(Numbers, ClampToIntKeepsFarValuesAtTheNearEnd) {
    struct Case {
        Float value;
        Int lo, hi, expected;
    };
    // Unlike floatToInt, a value out of range goes to the nearer end, infinities included. NaN
    // counts as 0 brought into the range, so it gives 0 in the full range but 1 in 1 .. 16384.
    const Case cases[] = {
        {3e9, kMin, kMax, kMax},   {-3e9, kMin, kMax, kMin}, {kInf, kMin, kMax, kMax},
        {-kInf, kMin, kMax, kMin}, {kNaN, kMin, kMax, 0},    {-2.9, kMin, kMax, -2},
        {3e9, 1, 16384, 16384},    {-5, 1, 16384, 1},        {kNaN, 1, 16384, 1},
        {99.9, 1, 16384, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.value << " in " << c.lo << " .. " << c.hi);
        EXPECT_EQ(rt::clampToInt(c.value, c.lo, c.hi), c.expected);
    }
}

TEST(Numbers, ArithmeticWrapsAt32Bits) {
    EXPECT_EQ(rt::wrapAdd(kMax, 1), kMin);
    EXPECT_EQ(rt::wrapSub(kMin, 1), kMax);
    EXPECT_EQ(rt::wrapMul(65536, 65536), 0);
    EXPECT_EQ(rt::wrapMul(kMax, 2), -2);
    // The expected side multiplies in 64 bits, where the product fits, and wraps once at the end.
    EXPECT_EQ(rt::wrapMul(16807, 1043618065), rt::wrap(16807LL * 1043618065LL));
    // 2147483648 doesn't fit an Int, so the smallest value is its own negation.
    EXPECT_EQ(rt::wrapNeg(kMin), kMin);
    EXPECT_EQ(rt::wrap(0x100000005LL), 5);
}

TEST(Numbers, ParseInt) {
    // Reading stops at the first character that doesn't belong, and the result wraps: 4294967297
    // is 2^32 + 1 and gives 1, and 0xFFFFFFFF gives -1. A leading zero doesn't mean octal, "0x"
    // without digits still gives its 0, and a sign must touch its digits.
    const std::pair<const char*, std::optional<Int>> cases[] = {
        {"42", 42},
        {"  42abc", 42},
        {"\t\n\v\f\r 7", 7},
        {"-12", -12},
        {"+8", 8},
        {"09", 9},
        {"3.9", 3},
        {"12 34", 12},
        {"0x1F", 31},
        {"0X1f", 31},
        {"-0x10", -16},
        {" 0xFFFFFFFF", -1},
        {"0x", 0},
        {"0xg", 0},
        {"4294967297", 1},
        {"x", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {" - 5", std::nullopt},
        {"\xC2\xA0"
         "5",
         std::nullopt}, // a no-break space is not blank
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(rt::parseInt(text), expected);
    }
}

TEST(Numbers, ParseFloat) {
    // An exponent without digits is dropped, so "1e+" is 1, and hexadecimal isn't read, so "0x10"
    // stops after the 0. Too large gives infinity and too small gives 0, but a zero stays 0 under
    // any exponent, as in "0.000e999". The word "Infinity" is refused although floatToString
    // prints it, so infinities don't survive a round trip.
    const std::pair<const char*, std::optional<Float>> cases[] = {
        {"3.25", 3.25},
        {"  -1.5e3x", -1500.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"+2", 2.0},
        {"-0.125", -0.125},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"2E-2", 0.02},
        {"1,5", 1.0},
        {"0x10", 0.0},
        {"0.1", 0.1},
        {"1e999", kInf},
        {"-1e999", -kInf},
        {"123456789e301", kInf},
        {"0.0001e-320", 0.0},
        {"1e-999", 0.0},
        {"0.000e999", 0.0},
        {"abc", std::nullopt},
        {".", std::nullopt},
        {"-.e5", std::nullopt},
        {"Infinity", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(rt::parseFloat(text), expected);
    }
}

TEST(Numbers, FloatToString) {
    // Digits are written out from 0.000001 up to 1e20; 1e-7 and 1e21 take an exponent. Minus zero
    // loses its sign.
    const std::pair<Float, const char*> cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {3.0, "3"},
        {-3.0, "-3"},
        {1.5, "1.5"},
        {-1.25, "-1.25"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.001, "0.001"},
        {0.000001, "0.000001"},
        {1.2345e-5, "0.000012345"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {123456.789, "123456.789"},
        {2147483648.0, "2147483648"},
        {1e20, "100000000000000000000"},
        {1e21, "1e+21"},
        {1.5e300, "1.5e+300"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {kNaN, "NaN"},
        {kInf, "Infinity"},
        {-kInf, "-Infinity"},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(rt::floatToString(value), expected);
    }
}

// Texts the player reads: at most 15 significant digits, which differs from the shortest
// exact text for 16- and 17-digit values and from 1e15 on.
TEST(Numbers, FloatToPrecisionPrintsAsPercentG) {
    const std::pair<double, const char*> cases[] = {
        {97.53, "97.53"},
        {100, "100"},
        {0, "0"},
        {-0.0, "0"},
        {0.1 + 0.2, "0.3"},
        {2.0 / 3, "0.666666666666667"},
        {123456789012345.6, "123456789012346"},
        {1e15, "1e+15"},
        {-1.5e20, "-1.5e+20"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {std::nan(""), "NaN"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        // Without a second argument the cap is 15 digits: 0.1 + 0.2 prints as 0.3 here but as
        // 0.30000000000000004 from floatToString.
        EXPECT_EQ(rt::floatToPrecision(value), text);
    }
    EXPECT_EQ(rt::floatToPrecision(2.0 / 3, 3), "0.667");
    EXPECT_EQ(rt::floatToPrecision(0.1 + 0.2, 40), "0.30000000000000004") << "17 digits at most";
    EXPECT_EQ(rt::floatToPrecision(1234.5, 0), "1e+03") << "one digit at least";
}

TEST(Numbers, FloatTextReadsBackToTheSameValue) {
    // Includes hard cases: a subnormal value (4.35e-310), the largest finite double and the
    // smallest normal one. 9007199254740993 is 2^53 + 1, which a double can't hold, so the literal
    // is already rounded before it is printed.
    const Float values[] = {1.0 / 3,   -2.0 / 3, 1e-7 / 3, 123456789.123456789,    9007199254740993.0,
                            4.35e-310, 1e21 / 7, 0.1 * 3,  1.7976931348623157e308, 2.2250738585072014e-308};
    for (Float v : values) {
        std::string text = rt::floatToString(v);
        SCOPED_TRACE(text);
        EXPECT_EQ(rt::parseFloat(text), v);
    }
}

TEST(Numbers, TrimRemovesOnlyAsciiBlanks) {
    EXPECT_EQ(rt::trim(" \t\n\v\f\r x y \r\n"), "x y");
    EXPECT_EQ(rt::ltrim("  x "), "x ");
    EXPECT_EQ(rt::rtrim("  x "), "  x");
    EXPECT_EQ(rt::trim(" \t "), "");
    // C2 A0 is a no-break space in UTF-8 and stays, as parseInt doesn't skip it either.
    EXPECT_EQ(rt::trim("\xC2\xA0x"), "\xC2\xA0x");
}

TEST(Numbers, SubstrAndSubstringBounds) {
    struct Case {
        Int a;
        // For substr this is a length, for substring an end index; without it both run to the end
        // of the text.
        std::optional<Int> b;
        const char* substr;
        const char* substring;
    };
    // substr counts a negative start from the end, and a negative length leaves that many
    // characters off the end: (-2, -1) takes index 3 only, "l". substring turns negatives into 0
    // and swaps reversed bounds, so (3, 1) gives "el" and (1, -1) gives "h". The kMin and kMax
    // rows check that adding start and length doesn't overflow.
    const Case cases[] = {
        {1, 3, "ell", "el"},
        {3, 1, "l", "el"},
        {2, std::nullopt, "llo", "llo"},
        {-3, std::nullopt, "llo", "hello"},
        {-10, 2, "he", "he"},
        {1, -1, "ell", "h"},
        {-2, -1, "l", ""},
        {0, 100, "hello", "hello"},
        {5, std::nullopt, "", ""},
        {10, std::nullopt, "", ""},
        {10, 2, "", "llo"},
        {2, 0, "", "he"},
        {kMin, kMin, "", ""},
        {kMax, kMax, "", ""},
        {1, kMin, "", "h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ", " << (c.b ? std::to_string(*c.b) : "none"));
        EXPECT_EQ(rt::substr("hello", c.a, c.b), c.substr);
        EXPECT_EQ(rt::substring("hello", c.a, c.b), c.substring);
    }
}
