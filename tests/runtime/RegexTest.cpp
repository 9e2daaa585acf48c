/*
 * Exercises a regular expression object through matching, replacing, splitting and escaping.
 * match() leaves its result in the object, and matched(), matchedLeft(), matchedRight() and
 * matchedPos() read it back, so they need a successful match first. Behaviour that depends on
 * options is checked through tables of cases, with a trace that names the failing pattern and
 * options.
 */
#include <gtest/gtest.h>

#include "runtime/Error.h"
#include "runtime/Regex.h"

using rt::Regex;

TEST(Regex, MatchReadsGroupsAndSurroundings) {
    Regex color("^(0x|#)(([A-F0-9]{2}){3,4})$", "i");
    ASSERT_TRUE(color.match("0Xff00aa"));
    EXPECT_EQ(color.matched(0), "0Xff00aa");
    EXPECT_EQ(color.matched(1), "0X");
    EXPECT_EQ(color.matched(2), "ff00aa");
    EXPECT_FALSE(color.match("#ff00a"));
    // Five hex digits cannot fill three pairs, so the match fails, and a failed match also drops
    // the groups of the earlier success.
    EXPECT_THROW(color.matched(0), rt::Error);

    Regex word("(\\w+)(-(\\d+))?");
    ASSERT_TRUE(word.match("  hello world"));
    EXPECT_EQ(word.matchedLeft(), "  ");
    EXPECT_EQ(word.matchedRight(), " world");
    EXPECT_EQ(word.matchedPos().pos, 2);
    EXPECT_EQ(word.matchedPos().len, 5);
    EXPECT_EQ(word.matched(3), std::nullopt); // took no part
    // The pattern has groups 0 to 3: one in range that matched nothing gives nullopt, while an
    // index outside the range throws.
    EXPECT_THROW(word.matched(4), rt::Error);
    EXPECT_THROW(word.matched(-1), rt::Error);
}

TEST(Regex, MatchedTextOutlivesTheCallersText) {
    Regex digits("\\d+");
    {
        std::string text = "track 0042 of a text long enough to live on the heap";
        ASSERT_TRUE(digits.match(text));
    }
    // The matched string is already destroyed here, so the group has to come from text the object
    // keeps itself.
    EXPECT_EQ(digits.matched(0), "0042");
}

TEST(Regex, Options) {
    struct Case {
        const char* pattern;
        const char* options;
        const char* text;
        bool matches;
    };
    // C3 A9 is one character in UTF-8 but two bytes, so a single dot spans it only with "u". Bytes
    // that are not valid UTF-8 give false under "u", not an exception.
    const Case cases[] = {
        {"^b$", "", "a\nb", false},         {"^b$", "m", "a\nb", true},
        {"a.b", "", "a\nb", false},         {"a.b", "s", "a\nb", true},
        {"ABC", "", "abc", false},          {"ABC", "i", "abc", true},
        {"^.$", "", "\xC3\xA9", false},     {"^.$", "u", "\xC3\xA9", true},
        {"^\\w+$", "u", "\xFF\xFE", false}, {"https?://", "", "http://x", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << " /" << c.options);
        Regex re(c.pattern, c.options);
        EXPECT_EQ(re.match(c.text), c.matches);
    }
}

TEST(Regex, InvalidPatternsAndOptionsRaise) {
    try {
        Regex bad("a(b");
        FAIL() << "no error";
    } catch (const rt::Error& e) {
        EXPECT_NE(e.message().find("missing closing parenthesis"), std::string::npos) << e.message();
    }
    EXPECT_THROW(Regex("[z-a]"), rt::Error);
    EXPECT_THROW(Regex("a", "x"), rt::Error);
}

TEST(Regex, Replace) {
    struct Case {
        const char* pattern;
        const char* options;
        const char* text;
        const char* by;
        const char* result;
    };
    // Empty matches count too: in "baaac", "a*" matches before b, over "aaa", before c and at the
    // end, giving "-b--c-". A reference to a group that does not exist, or a lone "$", stays as
    // written.
    const Case cases[] = {
        {"o", "", "foo boo", "0", "f0o boo"},
        {"o", "g", "foo boo", "0", "f00 b00"},
        {"(\\w+)@(\\w+)", "g", "a@b c@d", "$2@$1", "b@a d@c"},
        {"(a)|(b)", "g", "ab", "[$1$2]", "[a][b]"},
        {"x", "g", "axb", "$$1 $9 $", "a$1 $9 $b"},
        {"x*", "g", "abc", "-", "-a-b-c-"},
        {"a*", "g", "baaac", "-", "-b--c-"},
        {"", "gu", "\xC3\xA9\xC3\xA8", "|", "|\xC3\xA9|\xC3\xA8|"},
        {"z", "g", "abc", "-", "abc"},
        {"^", "gm", "a\nb", "> ", "> a\n> b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << " /" << c.options << " in " << c.text);
        EXPECT_EQ(Regex(c.pattern, c.options).replace(c.text, c.by), c.result);
    }
}

TEST(Regex, Split) {
    using Pieces = std::vector<std::string>;
    struct Case {
        const char* pattern;
        const char* options;
        const char* text;
        Pieces pieces;
    };
    // A separator at either edge yields an empty piece, but an empty match there yields none.
    const Case cases[] = {
        {",", "g", "a,b,,c", {"a", "b", "", "c"}},
        {",", "", "a,b,c", {"a", "b,c"}},
        {",", "g", ",a,", {"", "a", ""}},
        {"\\s+", "g", "one  two\tthree", {"one", "two", "three"}},
        {"x*", "g", "abc", {"a", "b", "c"}},
        {",*", "g", "a,b", {"a", "b"}},
        {",", "g", "", {""}},
        {"", "gu", "\xC3\xA9\xC3\xA8", {"\xC3\xA9", "\xC3\xA8"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << " /" << c.options << " in " << c.text);
        EXPECT_EQ(Regex(c.pattern, c.options).split(c.text), c.pieces);
    }
}

TEST(Regex, EscapedLiteralMatchesItselfOnly) {
    const std::string literal = "a.b*c+(d)[e]{2}^$|?\\/-#";
    Regex re(rt::concat("^", Regex::escape(literal), "$"));
    EXPECT_TRUE(re.match(literal));
    EXPECT_FALSE(re.match("aXb*c+(d)[e]{2}^$|?\\/-#"));
    // Unescaped, the plus would be a quantifier and the pattern would look for "11".
    EXPECT_EQ(Regex(Regex::escape("1+1"), "g").replace("1+1=2, 1+1", "two"), "two=2, two");
}
