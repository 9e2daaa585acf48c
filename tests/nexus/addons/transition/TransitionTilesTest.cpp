// The tile effect: the grid and its stagger, the default tile data, refused sizes, short
// strips, and a full covering run.
#include "nexus/addons/transition/TransitionTiles.h"

#include <gtest/gtest.h>

#include "tests/nexus/addons/transition/TransitionFixture.h"

// Checks the grid of tiles that the effect lays out from a record, and the staggered run that
// flips each tile between empty and full. A run needs setStatus() with the starting state, then
// start(), then repeated hostedStep() calls. Once no tile is still moving, _started drops, and a
// timer sets finished on a later step, which is why the tests look at the two flags one step
// apart.
class TransitionTilesTest : public TransitionFixture {
protected:
    Ref<TransitionTiles> tiles(Ref<TransitionData> data) {
        return keep(make<TransitionTiles>(std::move(data)));
    }
    static Ref<TransitionData> tileRecord(Float dx, Float dy, Ref<TransitionTileData> tileData = nullptr) {
        auto data = record("tiles", dx, dy);
        data->tileData = std::move(tileData);
        return data;
    }
    // Steps as the hosting sub-state runs them: the plugins, then two updates.
    static void hostedStep(TransitionEffect& effect) {
        // The timers go first, so a finish timer begun by the updates below can fire no earlier
        // than the next step.
        plugins();
        effect.update(kStep);
        effect.update(kStep);
    }
};

TEST_F(TransitionTilesTest, TheGridStartsAtTheSweepsCornerAndDelaysGrowAlongIt) {
    struct Tile {
        size_t index;
        Float x, y, delay;
    };
    struct Case {
        Float dx, dy;
        // Index i stands for column i % 40 and row i / 40, so 919 is column 39, row 22. Sweeping
        // up, row 0 sits at 720 - 32 = 688, and row 22 at 688 - 704 = -16 with a delay of 22 ×
        // 0.025 = 0.55. A direction of 0.5 halves the delays, and on a diagonal the column's and
        // the row's delays add up.
        std::vector<Tile> expected;
    };
    // 40 columns × 23 rows over 1280 × 720; maxDelay = 1 s / 40.
    const Case cases[] = {
        {1,
         0,
         {{0, 0, 0, 0}, {1, 32, 0, 0.025}, {39, 1248, 0, 0.975}, {40, 0, 32, 0}, {919, 1248, 704, 0.975}}},
        {-1, 0, {{0, 1248, 0, 0}, {1, 1216, 0, 0.025}, {39, 0, 0, 0.975}, {40, 1248, 32, 0}}},
        {0, -1, {{0, 0, 688, 0}, {39, 1248, 688, 0}, {40, 0, 656, 0.025}, {919, 1248, -16, 0.55}}},
        {0.5, 0, {{1, 32, 0, 0.0125}, {39, 1248, 0, 0.4875}}},
        {1, 1, {{0, 0, 0, 0}, {41, 32, 32, 0.05}, {919, 1248, 704, 0.975 + 0.55}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction (" << c.dx << ", " << c.dy << ")");
        auto t = tiles(tileRecord(c.dx, c.dy));
        // 720 / 32 is 22.5, rounded up to 23 rows so that the bottom edge is covered: 40 × 23 =
        // 920.
        ASSERT_EQ(t->_tiles.size(), 920u);
        ASSERT_EQ(t->_grpSprites->group->members->size(), 920u);
        for (const Tile& e : c.expected) {
            const NxTransitionSprite& tile = *t->_tiles[e.index];
            EXPECT_EQ(tile.x, e.x) << "tile " << e.index;
            EXPECT_EQ(tile.y, e.y) << "tile " << e.index;
            EXPECT_NEAR(tile._delay, e.delay, 1e-12) << "tile " << e.index;
        }
    }
}

TEST_F(TransitionTilesTest, ARecordWithoutTileDataGetsTheDiamondStripAt40Fps) {
    auto data = tileRecord(1, 0);
    // Building the effect writes the defaults into the caller's own record, which the next checks
    // read back.
    auto t = tiles(data);
    ASSERT_TRUE(data->tileData) << "the record is given default tile data";
    EXPECT_FALSE(data->tileData->asset);
    EXPECT_EQ(data->tileData->width, 32);
    EXPECT_EQ(data->tileData->height, 32);
    EXPECT_FALSE(data->tileData->frameRate.has_value());
    const NxTransitionSprite& tile = *t->_tiles[0];
    EXPECT_EQ(tile.numFrames, 17);
    EXPECT_EQ(tile.animation->getByName("in")->frameRate, 40);
    EXPECT_EQ(tile.animation->getByName("in")->frames->size(), 15u);
    EXPECT_EQ(tile.status, TransitionStatus::FULL);

    auto slow = tiles(tileRecord(1, 0, make<TransitionTileData>(nullptr, 64, 64, 10)));
    // 1280 / 64 gives 20 columns, and 720 / 64 = 11.25 rounds up to 12 rows.
    EXPECT_EQ(slow->_tiles.size(), 20u * 12u);
    EXPECT_EQ(slow->_tiles[0]->animation->getByName("out")->frameRate, 10);
    EXPECT_EQ(slow->_tiles[0]->frameWidth, 32) << "the built-in strip is always cut 32 × 32";
}

TEST_F(TransitionTilesTest, TileSizesOfZeroOrLessBuildNoTilesAndTheEffectStillFinishes) {
    // A missing size counts as a refused one, like zero and negatives.
    const std::optional<Int> sizes[] = {0, -32, std::nullopt};
    for (const auto& size : sizes) {
        for (Bool onWidth : {true, false}) {
            // One side is bad at a time while the other stays at 32, so each side's check is
            // tested alone.
            auto tileData = make<TransitionTileData>(nullptr, onWidth ? size : 32, onWidth ? 32 : size);
            auto t = tiles(tileRecord(1, 0, tileData));
            EXPECT_TRUE(t->_tiles.empty());
            t->setStatus(TransitionStatus::EMPTY);
            t->start(TransitionStatus::IN);
            hostedStep(*t);
            // With no tile to wait for, the run ends in its first step, but finished still waits
            // for the timer.
            EXPECT_FALSE(t->_started);
            EXPECT_FALSE(t->finished);
            hostedStep(*t);
            EXPECT_TRUE(t->finished);
        }
    }
}

TEST_F(TransitionTilesTest, AStripOfTwoFramesStillEndsEachTileInItsEndStatus) {
    // 64 × 32 pixels cut into 32 × 32 tiles leaves two frames.
    Ref<NxGraphic> strip = NxGraphic::fromBitmapData(make<display::BitmapData>(64, 32, true, 0xFFFFFFFFu));
    // Direction (0, 0) gives each tile a delay of zero, so all of them can end within one step.
    auto t = tiles(tileRecord(0, 0, make<TransitionTileData>(strip, 32, 32)));
    ASSERT_EQ(t->_tiles.size(), 40u * 23u);
    t->setStatus(TransitionStatus::EMPTY);
    t->start(TransitionStatus::IN);
    hostedStep(*t);
    for (NxTransitionSprite* tile : t->_tiles)
        ASSERT_EQ(tile->status, TransitionStatus::FULL);
    EXPECT_FALSE(t->_started);
    hostedStep(*t);
    EXPECT_TRUE(t->finished);

    // The same effect runs again, which shows that a finished run leaves it ready for the next
    // start.
    t->start(TransitionStatus::OUT);
    hostedStep(*t);
    for (NxTransitionSprite* tile : t->_tiles)
        ASSERT_EQ(tile->status, TransitionStatus::EMPTY);
}

TEST_F(TransitionTilesTest, CoveringSweepsAcrossAndFinishesOnceEveryTileIsFull) {
    auto t = tiles(tileRecord(1, 0));
    t->setStatus(TransitionStatus::EMPTY);
    t->start(TransitionStatus::IN);
    int steps = 0;
    Bool sawHalf = false;
    // The cap of 240 steps, 2 s at 120 a second, turns a run that never ends into a failed check
    // instead of a hang.
    while (!t->finished && steps < 240) {
        hostedStep(*t);
        ++steps;
        // Half way through the stagger the first column has arrived, the last not begun.
        if (steps == 30) {
            sawHalf = true;
            // 30 steps of two updates make 0.5 s of tile time, and 15 frames at 40 fps need only
            // 0.375 s. Column 39 waits until 0.975 s.
            EXPECT_EQ(t->_tiles[0]->status, TransitionStatus::FULL);
            EXPECT_EQ(t->_tiles[39]->status, TransitionStatus::EMPTY);
        }
    }
    // Without this, a run that ended before step 30 would skip the half-way checks unnoticed.
    EXPECT_TRUE(sawHalf);
    EXPECT_TRUE(t->finished);
    // Two updates a step: the last column waits 0.975 s / 2, then plays 15 frames at 80 fps.
    EXPECT_NEAR(steps, (0.975 / 2 + 15.0 / 80) * 120, 4);
    for (NxTransitionSprite* tile : t->_tiles)
        ASSERT_EQ(tile->status, TransitionStatus::FULL);
}

TEST_F(TransitionTilesTest, ATileIgnoresFurtherEndReportsUntilItsNextStart) {
    auto tile = make<NxTransitionSprite>(0, 0, 0);
    tile->setStatus(TransitionStatus::EMPTY);
    tile->start(TransitionStatus::IN);
    for (int i = 0; i < 80 && tile->status != TransitionStatus::FULL; ++i)
        tile->update(kStep);
    ASSERT_EQ(tile->status, TransitionStatus::FULL);
    tile->status = TransitionStatus::IN; // as if "in" were still showing
    tile->onFinishAnim(std::string("full"));
    EXPECT_EQ(tile->status, TransitionStatus::IN) << "ignored after the first end";
    // start() makes the tile listen for an end again, and the update after it must not end the new
    // run at once.
    tile->start(TransitionStatus::OUT);
    tile->update(kStep);
    EXPECT_EQ(tile->status, TransitionStatus::OUT);
    tile->destroy();
}
