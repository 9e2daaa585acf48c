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
    for (int round = 0; round < 10; ++round)
        for (const auto& size : sizes) {
            auto at = packer.place(size[0], size[1]);
            if (!at) continue;
            placed.push_back({at->x, at->y, size[0], size[1]});
        }
    ASSERT_GT(placed.size(), 20u);
    for (size_t i = 0; i < placed.size(); ++i) {
        const Placed& a = placed[i];
        ASSERT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.w <= 64 && a.y + a.h <= 64) << i;
        for (size_t j = i + 1; j < placed.size(); ++j) {
            const Placed& b = placed[j];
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
