/*
 * Checks the bare tilemap and the tile block. The bare map sets the defaults for a map, and its
 * overlap and tile queries raise an error that says they must be implemented; errorOf turns that
 * error into its text for comparison. The block is a motionless sprite that has a graphic of its
 * own even when another block has the same size.
 */
#include <gtest/gtest.h>

#include "nexus/group/NxTypedGroup.h"
#include "nexus/tile/NxBaseTilemap.h"
#include "nexus/tile/NxTileblock.h"
#include "runtime/Error.h"
#include "tests/nexus/graphics/GraphicsFixture.h"

namespace {

// Runs the call and returns the message of the runtime error it raises; other exceptions pass
// through to the test.
std::string errorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const rt::Error& e) {
        return e.message();
    }
    return "";
}

} // namespace

class NxBaseTilemapTest : public GraphicsFixture {};

TEST_F(NxBaseTilemapTest, ABareMapIsImmovableAndItsQueriesRaise) {
    auto map = make<NxBaseTilemap>();
    EXPECT_EQ(map->nexusType, NxType::TILEMAP);
    EXPECT_TRUE(map->immovable);
    EXPECT_FALSE(map->moves);
    ASSERT_TRUE(map->_tileObjects);
    EXPECT_TRUE(map->_tileObjects->empty());
    EXPECT_EQ(map->_data, nullptr);

    auto sprite = make<NxSprite>(0, 0);
    auto group = make<NxGroup>();
    group->add(make<NxSprite>());
    const std::string overlap = "overlapsWithCallback must be implemented";
    const std::string tile = "getTileIndexByCoords must be implemented";
    EXPECT_EQ(errorOf([&] { map->overlaps(sprite); }), overlap);
    EXPECT_EQ(errorOf([&] { map->overlaps(group); }), overlap);
    // An object handed a map asks the map.
    EXPECT_EQ(errorOf([&] { sprite->overlaps(map); }), overlap);
    NxPoint* p = NxPoint::get(1, 1);
    EXPECT_EQ(errorOf([&] { map->overlapsPoint(p); }), tile);
    p->put();

    // The map gets data first, since _data was null until now and the check after destroy would
    // prove nothing.
    map->_data = rt::newArray<Int>({1, 2});
    map->destroy();
    EXPECT_EQ(map->_data, nullptr);
    sprite->destroy();
    group->destroy();
}

TEST_F(NxBaseTilemapTest, TileblockIsASolidMotionlessSpriteWithItsOwnGraphic) {
    auto block = make<NxTileblock>(16, 32, 100, 50);
    EXPECT_EQ(block->x, 16);
    EXPECT_EQ(block->y, 32);
    EXPECT_EQ(block->get_width(), 100);
    EXPECT_EQ(block->get_height(), 50);
    ASSERT_TRUE(block->graphic);
    EXPECT_EQ(block->graphic->bitmap->getPixel32(5, 5), 0u);
    auto other = make<NxTileblock>(0, 0, 100, 50);
    EXPECT_NE(other->graphic, block->graphic); // unique
    EXPECT_FALSE(block->active);
    EXPECT_TRUE(block->immovable);
    EXPECT_FALSE(block->moves);
    EXPECT_EQ(block->tileSprite, nullptr);
    block->destroy();
    other->destroy();
}
