/*
 * Drives a packer that hands out rectangles inside a square, through place, release, clear and
 * empty, and checks the corners it returns. One test fills a square and compares all the pairs
 * placed. The other replays short scripts with exact expected corners, then runs thousands of
 * random places and releases beside its own list of live areas. That list is the reference: an
 * area enters it when placed and leaves it when released, so each new area is compared with what
 * should still be occupied.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/display/ShelfPacker.h"

using display::ShelfPacker;

// Places never overlap or leave the square, whatever the order of sizes; a full square and
// sizes it cannot take give nothing, and clear makes the whole square free again.
TEST(ShelfPacker, PlacesDoNotOverlapAndAFullSquareRefuses) {
    ShelfPacker packer(64);
    struct Placed {
        int x, y, w, h;
    };
    std::vector<Placed> placed;
    const int sizes[][2] = {{10, 8}, {30, 8}, {7, 7}, {64, 3}, {20, 16}, {1, 1}, {33, 6}, {12, 15}, {40, 8}};
    // One round asks for 1580 units of area and the square has 4096, so ten rounds go well past
    // full and refusals are expected.
    for (int round = 0; round < 10; ++round)
        for (const auto& size : sizes) {
            auto at = packer.place(size[0], size[1]);
            if (!at) continue;
            placed.push_back({at->x, at->y, size[0], size[1]});
        }
    // Without a minimum count, a packer that refused nearly everything would pass the pair checks
    // below.
    ASSERT_GT(placed.size(), 20u);
    for (size_t i = 0; i < placed.size(); ++i) {
        const Placed& a = placed[i];
        ASSERT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.w <= 64 && a.y + a.h <= 64) << i;
        for (size_t j = i + 1; j < placed.size(); ++j) {
            const Placed& b = placed[j];
            // Strict comparisons let areas share an edge: one at x 0 with width 10 and one at x 10
            // do not overlap, since 10 < 10 is false.
            ASSERT_FALSE(a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h)
                << i << " overlaps " << j;
        }
    }

    for (auto size : {std::pair{0, 4}, std::pair{4, -1}, std::pair{65, 1}, std::pair{1, 65}})
        EXPECT_FALSE(packer.place(size.first, size.second));
    ShelfPacker full(8);
    EXPECT_TRUE(full.place(8, 8));
    EXPECT_FALSE(full.place(1, 1));
    full.clear();
    auto again = full.place(8, 8);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->x, 0);
    EXPECT_EQ(again->y, 0);
}

// Areas given back are placed again, alone or merged with their neighbours, and a shelf
// emptied at the top gives its height back; whatever order places and releases come in, no two
// live areas overlap, and releasing everything leaves the square empty.
TEST(ShelfPacker, ReleasedAreasAreReusedWithoutOverlap) {
    struct Step {
        bool release;
        int w, h;
        int x, y; // for a release: the corner; for a place: the corner expected, -1 for none
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // The numbers are chosen so that only the named behaviour fits. After the merge, 20 wide must
    // land at 10, though the shelf still has 24 free from 40 on. A 34 wide area at 30 ends exactly
    // at 64, so it needs the released 30 and the unused 4 together.
    const Case cases[] = {
        {"a released area is taken by the next that fits",
         {{false, 10, 8, 0, 0},
          {false, 10, 8, 10, 0},
          {true, 10, 8, 0, 0},
          {false, 6, 8, 0, 0},
          {false, 4, 7, 6, 0}}},
        {"neighbouring releases merge into one gap",
         {{false, 10, 8, 0, 0},
          {false, 10, 8, 10, 0},
          {false, 10, 8, 20, 0},
          {false, 10, 8, 30, 0},
          {true, 10, 8, 10, 0},
          {true, 10, 8, 20, 0},
          {false, 20, 8, 10, 0}}},
        {"the shelf ends earlier when its last area goes",
         {{false, 30, 8, 0, 0}, {false, 30, 8, 30, 0}, {true, 30, 8, 30, 0}, {false, 34, 8, 30, 0}}},
        {"an emptied top shelf gives its height to a taller area",
         {{false, 64, 8, 0, 0}, {false, 20, 4, 0, 8}, {true, 20, 4, 0, 8}, {false, 20, 56, 0, 8}}},
        {"releases of areas not placed are ignored",
         {{false, 10, 8, 0, 0},
          {true, 10, 8, 0, 0},
          {true, 10, 8, 0, 0},  // twice
          {true, 10, 8, 20, 0}, // past the shelf's end
          {true, 10, 8, 0, 30}, // no shelf there
          {false, 10, 8, 0, 0},
          {false, 10, 8, 10, 0}}},
        {"a full square takes a released area again",
         {{false, 64, 64, 0, 0}, {false, 1, 1, -1, -1}, {true, 64, 64, 0, 0}, {false, 64, 64, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShelfPacker packer(64);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            if (s.release) {
                packer.release(s.x, s.y, s.w, s.h);
                continue;
            }
            auto at = packer.place(s.w, s.h);
            // A negative x marks a step that must be refused.
            if (s.x < 0) {
                EXPECT_FALSE(at) << "step " << i;
                continue;
            }
            ASSERT_TRUE(at) << "step " << i;
            EXPECT_EQ(at->x, s.x) << "step " << i;
            EXPECT_EQ(at->y, s.y) << "step " << i;
        }
    }

    struct Live {
        int x, y, w, h;
    };
    ShelfPacker packer(128);
    std::vector<Live> live;
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        // Unsigned arithmetic wraps, and the fixed seed repeats the same run each time. The shift
        // drops the low bits, which have short periods in such a generator.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % n);
    };
    for (int op = 0; op < 4000; ++op) {
        // The empty check comes first because next(0) would divide by zero.
        if (!live.empty() && next(3) == 0) {
            const size_t k = static_cast<size_t>(next(static_cast<uint32_t>(live.size())));
            packer.release(live[k].x, live[k].y, live[k].w, live[k].h);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
            continue;
        }
        const int w = 1 + next(40), h = 1 + next(24);
        auto at = packer.place(w, h);
        if (!at) continue;
        const Live a{at->x, at->y, w, h};
        ASSERT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.w <= 128 && a.y + a.h <= 128) << op;
        // Compared before the new area joins the list, or it would overlap itself.
        for (const Live& b : live)
            ASSERT_FALSE(a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h)
                << "op " << op << " overlaps a live area";
        live.push_back(a);
    }
    ASSERT_GT(live.size(), 10u);
    for (const Live& a : live)
        packer.release(a.x, a.y, a.w, a.h);
    EXPECT_TRUE(packer.empty());
    // Only a square with no leftover shelf can take an area of its full size.
    EXPECT_TRUE(packer.place(128, 128));
}
