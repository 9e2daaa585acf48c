// Trails: when records are taken, the copies' alphas, how records are laid out over the
// copies, graphics instead of the target's frames, copies that never advance an animation,
// histories switched on late, and the pool staying flat once the trail is full.

#include <gtest/gtest.h>

#include <numeric>

#include "nexus/addons/effects/NxTrail.h"
#include "tests/nexus/SpriteFixture.h"

namespace {

// Tests step the target and the trail by hand and compare the trail's copies, which are its
// group's members, with the records it took of the target. Trails are destroyed before the base
// fixture is torn down.
class NxTrailTest : public SpriteFixture {
protected:
    std::vector<Ref<NxTrail>> trails;

    void TearDown() override {
        for (auto& t : trails)
            t->destroy();
        trails.clear();
        SpriteFixture::TearDown();
    }

    Ref<NxTrail> trail(const Ref<NxSprite>& target, const rt::Dynamic& graphic = {}, Int length = 10,
                       Int delay = 3, Float alpha = 0.4, Float diff = 0.05) {
        auto t = make<NxTrail>(target, graphic, length, delay, alpha, diff);
        trails.push_back(t);
        return t;
    }

    static Ref<NxSprite> copy(const Ref<NxTrail>& t, size_t i) { return (*t->group->members)[i]; }

    static size_t existing(const Ref<NxTrail>& t) {
        size_t n = 0;
        for (const auto& m : *t->group->members)
            n += m && m->exists;
        return n;
    }
};

TEST_F(NxTrailTest, RecordsOnEveryDelayThUpdate) {
    struct Case {
        Int delay;
        std::vector<size_t> recordsAfterEachUpdate;
    } cases[] = {
        {0, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {1, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {3, {0, 0, 1, 1, 1, 2, 2, 2, 3}},
    };
    auto target = tileSprite(4);
    for (const Case& c : cases) {
        // A fresh trail for each delay, so no records carry over. Its length of 10 is more than
        // the nine updates can fill, so nothing is dropped while counting.
        auto t = trail(target, {}, 10, c.delay);
        for (size_t u = 0; u < c.recordsAfterEachUpdate.size(); ++u) {
            t->update(1.0 / 120);
            EXPECT_EQ(t->_recentPositions.size(), c.recordsAfterEachUpdate[u]) << "delay " << c.delay;
            // A copy starts to exist only once there is a record for it to show.
            EXPECT_EQ(existing(t), c.recordsAfterEachUpdate[u]);
        }
    }
}

TEST_F(NxTrailTest, NoLengthMeansNoCopiesAndNoRecords) {
    auto target = tileSprite(4);
    for (Int length : {0, -3}) {
        auto t = trail(target, {}, length, 1);
        EXPECT_EQ(t->group->length, 0);
        t->update(0.1);
        t->update(0.1);
        EXPECT_TRUE(t->_recentPositions.empty());
        // Adding nothing must leave a length of exactly 0, also for the trail that was asked for
        // -3.
        t->increaseLength(0);
        EXPECT_EQ(t->_trailLength, 0);
    }
}

TEST_F(NxTrailTest, CopiesFadeByRepeatedSubtraction) {
    auto target = tileSprite(4);
    // From 0.4 in steps of 0.05 it takes eight subtractions to reach zero, so the last two of the
    // ten copies sit at the limit.
    auto defaults = trail(target);
    ASSERT_EQ(defaults->group->length, 10);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NEAR(copy(defaults, i)->alpha, 0.4 - 0.05 * i, 1e-12) << i;
    // The ninth ends a hair above zero and is kept; the tenth is clamped to 0 and killed.
    EXPECT_GT(copy(defaults, 8)->alpha, 0);
    EXPECT_LT(copy(defaults, 8)->alpha, 1e-15);
    EXPECT_TRUE(copy(defaults, 8)->alive);
    EXPECT_EQ(copy(defaults, 9)->alpha, 0);
    EXPECT_FALSE(copy(defaults, 9)->alive);

    auto playScreen = trail(target, {}, 4, 24, 0.3, 0.069);
    const Float want[] = {0.3, 0.231, 0.162, 0.093};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(copy(playScreen, i)->alpha, want[i], 1e-12);
    // Later copies continue the sequence.
    playScreen->increaseLength(1);
    // 0.3 - 4 × 0.069 = 0.024: the added copy goes on from where the constructor stopped and does
    // not start again at 0.3.
    EXPECT_NEAR(copy(playScreen, 4)->alpha, 0.024, 1e-12);
}

TEST_F(NxTrailTest, RecordsAreLaidOutNewestFirst) {
    auto target = tileSprite(4);
    // Records hold the position less the offset, which is where the - 1 and the -2 in the checks
    // come from.
    target->offset->set(1, 2);
    auto t = trail(target, {}, 3, 1);
    for (int n = 1; n <= 5; ++n) {
        // Each property is derived from n, so a copy that shows the wrong record is caught. After
        // the fifth update the three copies stand for n = 5, 4 and 3, at x 49, 39 and 29 and on
        // frames 1, 0 and 3.
        target->set_x(10 * n);
        target->set_angle(n);
        target->scale->set(n, 1);
        target->animation->set_frameIndex(n % 4);
        target->set_flipX(n % 2 == 1);
        t->update(0);
        EXPECT_EQ(existing(t), static_cast<size_t>(std::min(n, 3)));
        for (int i = 0; i < std::min(n, 3); ++i) {
            auto c = copy(t, static_cast<size_t>(i));
            EXPECT_EQ(c->x, 10 * (n - i) - 1) << "record " << n << " copy " << i;
            EXPECT_EQ(c->y, -2);
            EXPECT_EQ(c->angle, n - i);
            EXPECT_EQ(c->scale->x, n - i);
            EXPECT_EQ(c->animation->frameIndex, (n - i) % 4);
            EXPECT_EQ(c->flipX, (n - i) % 2 == 1);
        }
    }
    // Older records are dropped once there are as many as copies.
    EXPECT_EQ(t->_recentPositions.size(), 3u);
    EXPECT_EQ(t->_recentFrames.size(), 3u);
}

TEST_F(NxTrailTest, AGraphicReplacesTheTargetsFramesAndTheirRecords) {
    auto target = tileSprite(4);
    auto t = trail(target, rt::Dynamic(std::string(kPic)), 2, 1);
    EXPECT_EQ(copy(t, 0)->frameWidth, 64);
    // The target's frame numbers mean nothing in another picture, so they are neither recorded nor
    // applied, and the copy stays on frame 0.
    target->animation->set_frameIndex(3);
    t->update(0);
    EXPECT_TRUE(t->_recentFrames.empty());
    EXPECT_TRUE(t->_recentAnimations.empty());
    EXPECT_EQ(copy(t, 0)->animation->frameIndex, 0);
}

// Copies show the recorded frames through their own animations of the same names, kept
// stopped: they never advance an animation, least of all the target's (a 10 fps target with a
// trail of 5, run a second at 60 Hz, ends on frame 10, not 58).
TEST_F(NxTrailTest, CopiesShowTheRecordedFramesWithoutAdvancingAnyAnimation) {
    // With 64 frames, an animation wrongly advanced by the copies as well would run far past 10
    // without reaching the end and hiding the mistake.
    auto target = tileSprite(64);
    std::vector<Int> all(64);
    std::iota(all.begin(), all.end(), 0);
    target->animation->add("run", rt::newArray<Int>(all), 10);
    target->animation->add("flipped", rt::newArray<Int>({2, 3}), 10, true, true);
    target->animation->play(std::string("run"));
    auto t = trail(target, {}, 5, 1);
    for (int i = 0; i < 60; ++i) {
        target->update(1.0 / 60);
        // The trail is given real elapsed time too, since that is what would drive any animation
        // it updated.
        t->update(1.0 / 60);
    }
    const Int reached = target->animation->_curAnim->curFrame;
    // One second at 10 frames a second is ten steps, but sixty additions of 1/60 can fall just
    // short of the last one, so 9 is accepted as well.
    EXPECT_GE(reached, 9);
    EXPECT_LE(reached, 10);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const auto& controller = *copy(t, i)->animation;
        ASSERT_TRUE(controller._curAnim);
        EXPECT_NE(controller._curAnim, target->animation->_curAnim) << "the copy's own";
        EXPECT_EQ(controller._curAnim->name, "run");
        EXPECT_TRUE(controller._curAnim->paused);
        // Copy i shows record i, even though its own animation is paused.
        EXPECT_EQ(controller.frameIndex, t->_recentFrames[i]);
    }

    // The recorded animation's flip reaches the copy.
    target->animation->play(std::string("flipped"));
    t->update(0);
    EXPECT_EQ(copy(t, 0)->animation->_curAnim->name, "flipped");
    EXPECT_TRUE(copy(t, 0)->animation->_curAnim->flipX);
    EXPECT_EQ(target->animation->_curAnim->curFrame, 0) << "the target's own play is untouched";
}

TEST_F(NxTrailTest, HistoriesSwitchedOnLateLeaveCopiesWithoutARecordAsTheyAre) {
    auto target = tileSprite(4);
    auto t = trail(target, {}, 3, 1);
    // With these two off, the updates below add two positions but no scale or frame records.
    t->scalesEnabled = false;
    t->framesEnabled = false;
    t->update(0);
    t->update(0);
    // Values no record contains, so any overwriting of this copy shows up in the checks below.
    copy(t, 1)->scale->set(5, 6);
    copy(t, 1)->animation->set_frameIndex(2);
    copy(t, 1)->set_flipY(true);

    t->scalesEnabled = true;
    t->framesEnabled = true;
    target->scale->set(2, 3);
    target->animation->set_frameIndex(1);
    // There are now three positions but only one scale and one frame. Copy 0 takes that record,
    // while copy 1 has a position but nothing to read at its index in the shorter histories.
    t->update(0);
    EXPECT_EQ(copy(t, 0)->scale->x, 2);
    EXPECT_EQ(copy(t, 0)->animation->frameIndex, 1);
    EXPECT_EQ(copy(t, 1)->scale->x, 5);
    EXPECT_EQ(copy(t, 1)->scale->y, 6);
    EXPECT_EQ(copy(t, 1)->animation->frameIndex, 2);
    // Flips are kept along with the frames, so this one has to survive too.
    EXPECT_TRUE(copy(t, 1)->flipY);
}

TEST_F(NxTrailTest, AFullTrailReusesItsPointsAndDestroyGivesThemBack) {
    // Other objects may hold pooled points already, so the final check is against this number and
    // not zero.
    const int before = NxPoint::_pool.inUse();
    auto target = tileSprite(4);
    auto t = trail(target, {}, 5, 1);
    // Five records fill a trail of length 5, so from here on the points in use should be steady.
    for (int i = 0; i < 5; ++i)
        t->update(0);
    const int full = NxPoint::_pool.inUse();
    // Each further update has to reuse the points of the oldest record. Losing even one per update
    // would leave 1000 more in use.
    for (int i = 0; i < 1000; ++i) {
        target->set_x(i);
        t->update(0);
    }
    EXPECT_EQ(NxPoint::_pool.inUse(), full);
    t->destroy();
    // Emptied so that TearDown does not destroy the trail a second time; the same goes for the
    // sprites below.
    trails.clear();
    // The target holds pooled points of its own, such as its offset and scale, so it has to go
    // before the count can return to where it began.
    target->destroy();
    sprites.clear();
    EXPECT_EQ(NxPoint::_pool.inUse(), before);
}

} // namespace
