// Transition records: constructor defaults, the two system-wide records, release.
#include "nexus/addons/transition/TransitionData.h"

#include <gtest/gtest.h>

#include "runtime/Reflect.h"
#include "tests/nexus/addons/transition/TransitionFixture.h"

class TransitionDataTest : public TransitionFixture {};

TEST_F(TransitionDataTest, AMissingArgumentTakesItsDefaultAndAGivenRegionIsKept) {
    auto plain = make<TransitionData>();
    EXPECT_EQ(plain->type, "fade");
    EXPECT_EQ(plain->color.value, NxColor(0xFFFFFFFFu).value);
    EXPECT_EQ(plain->duration, 1.0);
    EXPECT_EQ(plain->direction->x, 0);
    EXPECT_EQ(plain->direction->y, 0);
    EXPECT_FALSE(plain->tileData);
    ASSERT_TRUE(plain->tweenOptions.isRecord());
    // The default options are a record with an onComplete key holding null, not an empty record,
    // so the key's presence and its value are checked apart.
    EXPECT_TRUE(plain->tweenOptions.has("onComplete"));
    EXPECT_TRUE(plain->tweenOptions.get("onComplete").isNull());
    EXPECT_EQ(plain->region->width, 1280);
    EXPECT_EQ(plain->region->height, 720);
    // Changes the game size after construction to show that the region holds its own numbers and
    // does not follow NxG.
    NxG::width = 640;
    EXPECT_EQ(plain->region->width, 1280) << "the region is the game size at construction";

    EXPECT_EQ(make<TransitionData>(std::nullopt, NxColor(0), 2.0)->type, "fade") << "a null type is a fade";

    auto region = make<NxRect>(1, 2, 3, 4);
    auto direction = make<NxPoint>(1, -1);
    auto given = make<TransitionData>(std::string("tiles"), NxColor(0), 0.5, direction, nullptr, region);
    EXPECT_EQ(given->region, region);
    EXPECT_EQ(given->direction, direction);
    EXPECT_EQ(rt::Reflect::getProperty(rt::Dynamic(given), "type").toString(), "tiles");
    EXPECT_EQ(rt::Reflect::getProperty(rt::Dynamic(given), "duration").toFloat(), 0.5);
}

TEST_F(TransitionDataTest, TheSystemDefaultsCoverALargerRegionAndSweepDown) {
    struct Case {
        Ref<TransitionData> data;
        Float duration, directionY;
    };
    // The two records differ in duration and in the sign of the vertical direction; the other
    // expected values are the same for both.
    const Case cases[] = {{defaultRecord(1.0, -1), 1.0, -1}, {defaultRecord(0.7, 1), 0.7, 1}};
    for (const Case& c : cases) {
        const TransitionData& d = *c.data;
        EXPECT_EQ(d.type, "fade");
        EXPECT_EQ(d.color.value, NxColor(0xFF000000u).value);
        EXPECT_EQ(d.duration, c.duration);
        EXPECT_EQ(d.direction->x, 0);
        EXPECT_EQ(d.direction->y, c.directionY);
        // The region runs from -200 to 1592 across and from -200 to about 808 down, so it reaches
        // past the 1280 by 720 game on each side. Its size is 1.4 times the game's: 1.4 × 1280 =
        // 1792.
        EXPECT_EQ(d.region->x, -200);
        EXPECT_EQ(d.region->y, -200);
        EXPECT_EQ(d.region->width, 1792);
        EXPECT_EQ(d.region->height, 1007.9999999999999) << "1.4 × 720 is not exactly 1008";
        ASSERT_TRUE(d.tileData);
        EXPECT_EQ(d.tileData->width, 32);
        EXPECT_EQ(d.tileData->height, 32);
        ASSERT_TRUE(d.tileData->asset) << "the pack's diamond strip";
        // The strip is 17 tiles wide: 17 × 32 = 544.
        EXPECT_EQ(d.tileData->asset->width, 544);
    }
}

TEST_F(TransitionDataTest, TileDataTellsAnAbsentFrameRateFromAPresentOne) {
    auto tiles = make<TransitionTileData>(nullptr, 32, 32);
    const rt::Dynamic byName(tiles);
    EXPECT_TRUE(rt::Reflect::getProperty(byName, "frameRate").isNull());
    EXPECT_EQ(rt::Reflect::getProperty(byName, "width").toInt(), 32);
    // Setting by name must keep 0 and null apart: 0 fills the optional, null empties it again.
    rt::Reflect::setProperty(byName, "frameRate", 0);
    ASSERT_TRUE(tiles->frameRate.has_value()) << "0 is a frame rate, not an absent one";
    EXPECT_EQ(*tiles->frameRate, 0);
    rt::Reflect::setProperty(byName, "frameRate", nullptr);
    EXPECT_FALSE(tiles->frameRate.has_value());
}

TEST_F(TransitionDataTest, DestroyDropsTheOwnedFieldsAndClearsTheOptions) {
    auto data = defaultRecord(1.0, -1);
    // This second handle to the same options record outlives the data's own, which destroy sets to
    // null, so the cleared callbacks can still be looked up through it.
    rt::Dynamic options = data->tweenOptions;
    options.set("onComplete", rt::Dynamic::function([](const rt::Args&) { return rt::Dynamic(); }));
    options.set("ease", rt::Dynamic::function([](const rt::Args&) { return rt::Dynamic(0.0); }));
    data->destroy();
    EXPECT_FALSE(data->tileData);
    EXPECT_FALSE(data->direction);
    EXPECT_TRUE(data->tweenOptions.isNull());
    EXPECT_FALSE(data->region);
    EXPECT_TRUE(options.get("onComplete").isNull());
    EXPECT_TRUE(options.get("ease").isNull());
}
