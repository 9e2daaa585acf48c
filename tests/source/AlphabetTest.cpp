// The sprite font: laying text out at once, typing it on the timer, retyping, the menu-item
// easing, and the glyphs picked for each character.
#include <cmath>
#include <string>
#include <vector>

#include "nexus/math/NxRandom.h"
#include "platform/display/BitmapData.h"
#include "runtime/Numbers.h"
#include "source/MenuRows.h"
#include "tests/source/AlphabetFixture.h"
#include "tests/support/GoldenImage.h"

namespace {

class AlphabetTest : public AlphabetFixture {};

// The gaps between consecutive glyphs: the next one's x less the right edge of the one before.
std::vector<Float> gapsOf(const Alphabet& text) {
    std::vector<Float> gaps;
    for (size_t i = 1; i < text.listOAlphabets.size(); ++i) {
        const auto& before = text.listOAlphabets[i - 1];
        gaps.push_back(text.listOAlphabets[i]->x - (before->x + before->width));
    }
    return gaps;
}

size_t membersOf(const Alphabet& text) {
    size_t count = 0;
    for (const auto& member : *text.group->members)
        count += member != nullptr;
    return count;
}

// The glyphs' top and bottom edges, halfway.
Float middleOf(const Alphabet& text) {
    Float top = INFINITY, bottom = -INFINITY;
    for (const auto& glyph : text.listOAlphabets) {
        top = std::min(top, glyph->y);
        bottom = std::max(bottom, glyph->y + glyph->height);
    }
    return (top + bottom) / 2;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

} // namespace

TEST_F(AlphabetTest, AtOnceLaysLettersEdgeToEdgeWithOneGapPerRunOfSpacesOrHyphens) {
    struct Case {
        const char* text;
        bool bold;
        std::vector<Float> gaps; // one fewer than the glyphs
    };
    const Case cases[] = {
        {"ab cd", false, {0, 40, 0}}, {"a-b", false, {40}}, {"a1b2", true, {0}}, {"a  b", true, {40}},
        {"x - y", false, {40}},       {"Hi!", true, {0}},   {"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Texts are built at x 0 and moved afterwards: the layout reads world positions.
        auto text = make<Alphabet>(0, 50, std::string(c.text), c.bold);
        EXPECT_EQ(gapsOf(*text), c.gaps);
        EXPECT_EQ(membersOf(*text), text->listOAlphabets.size());
        if (text->listOAlphabets.empty()) continue;
        const auto& first = text->listOAlphabets.front();
        EXPECT_EQ(first->x, 0);
        // A bold glyph's top is at the group's y, a normal letter's bottom 110 below it.
        EXPECT_DOUBLE_EQ(c.bold ? first->y : first->y + first->height, c.bold ? 50 : 160);
        EXPECT_EQ(text->lastSprite, text->listOAlphabets.back());
    }
    EXPECT_EQ(NxTimer::globalManager->_timers->size(), 0u);

    auto none = make<Alphabet>(0, 0, std::nullopt);
    EXPECT_TRUE(none->listOAlphabets.empty());
    EXPECT_EQ(none->text, "");
}

TEST_F(AlphabetTest, TypedTextPlacesSpacesAndLineFeedsAndRepeatsUnderOneSeed) {
    auto type = [](const std::string& what, Int seed) {
        NxG::random->set_internalSeed(seed);
        auto text = make<Alphabet>(0, 0, what, false, true);
        EXPECT_TRUE(text->listOAlphabets.empty()); // nothing before the first tick
        std::vector<size_t> counts;
        for (Int frame = 0; frame < 120; ++frame) {
            tick(1);
            counts.push_back(text->listOAlphabets.size());
        }
        return std::make_pair(text, counts);
    };

    auto [spaced, spacedCounts] = type("a b", 42);
    ASSERT_EQ(spaced->listOAlphabets.size(), 3u);
    const auto& g = spaced->listOAlphabets;
    EXPECT_EQ(g[0]->x, 90); // offset 0, moved 90 right
    EXPECT_EQ(prefixOf(g[1], " ").rfind("space", 0), 0u);
    // The space flag puts 20 pixels before the space glyph itself.
    EXPECT_DOUBLE_EQ(g[1]->x, g[0]->x + g[0]->width + 3 + 20);
    EXPECT_DOUBLE_EQ(g[2]->x, g[1]->x + g[1]->width + 3);

    auto [lines, linesCounts] = type("ab\nc", 42);
    ASSERT_EQ(lines->listOAlphabets.size(), 3u);
    const auto& c = lines->listOAlphabets[2];
    EXPECT_EQ(c->row, 1);
    EXPECT_EQ(lines->yMulti, 2);
    EXPECT_EQ(c->x, 90);
    EXPECT_DOUBLE_EQ(c->y + c->height, 110 + 60);

    // The same seed gives the same pauses; another seed other ones.
    auto [again, againCounts] = type("a b", 42);
    EXPECT_EQ(againCounts, spacedCounts);
    auto [other, otherCounts] = type("a b", 7);
    EXPECT_NE(otherCounts, spacedCounts);
}

TEST_F(AlphabetTest, TypingStopsQuietlyWhenTheTextGoesAway) {
    auto text = make<Alphabet>(0, 0, std::string("hello there"), true, true);
    tick(10);
    const size_t typed = text->listOAlphabets.size();
    EXPECT_GT(typed, 0u);
    EXPECT_LT(typed, 10u);
    std::weak_ptr<Alphabet> weak = text;
    text->destroy();
    text = nullptr;
    EXPECT_TRUE(weak.expired()); // the timer does not keep it
    tick(120);
}

// Still held (by a menu's list, say) but destroyed, or retyped, while it types: the old run
// types nothing more, into released glyphs or into the new text.
TEST_F(AlphabetTest, TypingStopsWhenTheTextIsDestroyedOrRetyped) {
    auto destroyed = make<Alphabet>(0, 0, std::string("hello there"), true, true);
    tick(10);
    ASSERT_GT(destroyed->listOAlphabets.size(), 0u);
    destroyed->destroy();
    const size_t typed = destroyed->listOAlphabets.size();
    tick(120);
    EXPECT_EQ(destroyed->listOAlphabets.size(), typed);
    EXPECT_EQ(NxTimer::globalManager->_timers->size(), 0u);

    auto retyped = make<Alphabet>(0, 0, std::string("hello there"), true, true);
    tick(10);
    ASSERT_GT(retyped->listOAlphabets.size(), 0u);
    retyped->reType("sixteen letters");
    const size_t laid = retyped->listOAlphabets.size();
    EXPECT_EQ(laid, 14u);
    tick(120);
    EXPECT_EQ(retyped->listOAlphabets.size(), laid);
    EXPECT_EQ(membersOf(*retyped), laid);
    EXPECT_EQ(NxTimer::globalManager->_timers->size(), 0u);

    // Typing again restarts from the first character, once.
    auto twice = make<Alphabet>(0, 0, std::string("abc"), false, true);
    tick(5);
    twice->startTypedText();
    tick(120);
    EXPECT_LE(twice->listOAlphabets.size(), 3u + 2u) << "the first run stopped where it was";
    EXPECT_EQ(NxTimer::globalManager->_timers->size(), 0u);
}

TEST_F(AlphabetTest, ReTypeStartsAgainFromTheConstructionPosition) {
    auto item = make<Alphabet>(0, 30, std::string("options"), true);
    item->isMenuItem = true;
    item->targetY = 2;
    for (int i = 0; i < 5; ++i)
        item->update(1.0 / 60);
    ASSERT_NE(item->x, 0);
    const std::vector<Ref<AlphaCharacter>> old = item->listOAlphabets;

    item->reType("no");
    EXPECT_EQ(item->x, 0);
    EXPECT_EQ(item->y, 30);
    EXPECT_EQ(item->text, "no");
    ASSERT_EQ(item->listOAlphabets.size(), 2u);
    EXPECT_EQ(item->listOAlphabets[0]->x, 0);
    EXPECT_EQ(item->listOAlphabets[0]->y, 30);
    EXPECT_EQ(membersOf(*item), 2u);
    for (const auto& glyph : old)
        EXPECT_TRUE(glyph->exists); // dropped, not destroyed
}

TEST_F(AlphabetTest, MenuItemsSettleOnTheirRow) {
    struct Case {
        Float targetY, x, y;
    };
    for (const Case& c : {Case{0, 90, 345.6}, Case{1, 110, 501.6}, Case{-2, 50, 33.6}}) {
        SCOPED_TRACE(c.targetY);
        auto item = make<Alphabet>(0, 0, std::string("play"), true);
        item->isMenuItem = true;
        item->targetY = c.targetY;
        for (int i = 0; i < 200; ++i)
            item->update(1.0 / 120);
        EXPECT_NEAR(item->x, c.x, 1e-6);
        EXPECT_NEAR(item->y, c.y, 1e-6);
        EXPECT_NEAR(item->listOAlphabets[0]->y, c.y, 1e-6);
    }
    auto still = make<Alphabet>(5, 6, std::string("x"), true);
    still->update(1.0 / 60);
    EXPECT_EQ(still->x, 5);
    EXPECT_EQ(still->y, 6);
}

// A text menu's row stays whole where the rows on screen ease to (x 130 at most), however long
// its label: a replay's file name, an option's longer second label after a press.
TEST_F(AlphabetTest, MenuRowsDrawALabelTooLongForTheScreenSmaller) {
    const Int oldWidth = NxG::width;
    NxG::width = 1280;
    const Float widest = 1280 - 130 - 20; // 20 pixels clear of the right edge
    const std::vector<std::string> labels{"options", "replay-Tutorial- NORMAL", "Do not Preload Characters"};
    auto rows = make<NxTypedGroup<Alphabet>>();
    MenuRows::add(*rows, labels);
    auto retyped = make<Alphabet>(0, 30, std::string("x"), true);
    for (size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(labels[i]);
        const Float y = 30 + 70 * Float(i);
        const auto natural = make<Alphabet>(0, y, labels[i], true);
        if (i > 0) {
            ASSERT_GT(natural->get_width(), widest) << "the label is short enough to fit as it is";
        }
        MenuRows::retype(*retyped, labels[i]);
        for (const Ref<Alphabet>& row : {(*rows->members)[i], retyped}) {
            EXPECT_NEAR(row->get_width(), std::min(natural->get_width(), widest), 1e-6);
            EXPECT_NEAR(row->listOAlphabets.front()->x, 0, 1e-6); // from the row's left edge
            EXPECT_NEAR(middleOf(*row) - row->y, middleOf(*natural) - y, 1e-6);
        }
    }
    NxG::width = oldWidth;
}

TEST_F(AlphabetTest, GlyphsPickTheirFramesByNamingConvention) {
    enum Make { BOLD, LETTER, NUMBER, SYMBOL };
    struct Case {
        Make how;
        const char* c;
        const char* prefix; // empty: no animation
        Float drop;
    };
    const Case cases[] = {
        {LETTER, "a", "a lowercase", 0},
        {LETTER, "A", "A capital", 0},
        {LETTER, "7", "7 lowercase", 0},
        {BOLD, "a", "A bold", 0},
        {BOLD, "A", "A bold", 0},
        {NUMBER, "7", "7", 0},
        {SYMBOL, "'", "apostraphie", 0},
        {SYMBOL, "!", "exclamation point", 0},
        {SYMBOL, ".", "period", 50},
        {SYMBOL, "?", "question mark", 0},
        {SYMBOL, "_", "_", 50},
        {SYMBOL, " ", "space", 0},
        {SYMBOL, ",", "", 0},
        {SYMBOL, "|", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.c) + " as " + std::to_string(c.how));
        auto glyph = make<AlphaCharacter>(0, 20);
        glyph->set_height(-1);
        switch (c.how) {
        case BOLD:
            glyph->createBold(c.c);
            break;
        case LETTER:
            glyph->createLetter(c.c);
            break;
        case NUMBER:
            glyph->createNumber(c.c);
            break;
        case SYMBOL:
            glyph->createSymbol(c.c);
            break;
        }
        auto anim = glyph->animation->getByName(c.c);
        const std::string prefix = c.prefix;
        // The pack may lack frames for some prefixes; a name that exists must match.
        if (prefix.empty()) {
            EXPECT_FALSE(anim);
        } else if (anim) {
            EXPECT_TRUE(startsWith(prefixOf(glyph, c.c), prefix)) << prefixOf(glyph, c.c);
            EXPECT_EQ(glyph->animation->get_name(), std::optional<std::string>(c.c));
            EXPECT_EQ(anim->frameRate, 24);
            EXPECT_TRUE(anim->looped);
        }
        EXPECT_EQ(glyph->height, glyph->frameHeight); // the hitbox is always refreshed
        if (c.how == LETTER)
            EXPECT_DOUBLE_EQ(glyph->y, 110 - glyph->height);
        else
            EXPECT_DOUBLE_EQ(glyph->y, 20 + c.drop);
    }

    auto low = make<AlphaCharacter>(0, 0);
    low->row = 2;
    low->createLetter("b");
    EXPECT_DOUBLE_EQ(low->y, 110 - low->height + 120);
}

TEST_F(AlphabetTest, ABoldAndANormalLineMatchTheirGoldenImage) {
    auto canvas = make<NxSprite>();
    canvas->makeGraphic(1000, 260, 0xFF203040u, true);
    auto bold = make<Alphabet>(0, 0, std::string("Tuvolo - Glow"), true);
    bold->setPosition(10, 10);
    auto normal = make<Alphabet>(0, 0, std::string("Sundae and tea"), false);
    normal->setPosition(10, 120);
    for (const auto& line : {bold, normal})
        for (const auto& glyph : line->listOAlphabets)
            canvas->stamp(glyph, rt::floatToInt(glyph->x), rt::floatToInt(glyph->y));
    expectMatchesGolden(*canvas->graphic->bitmap, "source/alphabet_lines.png");
}
