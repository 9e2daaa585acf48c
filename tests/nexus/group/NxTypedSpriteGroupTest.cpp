/*
 * Checks how a sprite group passes its own state on to the sprites in it: position, alpha, flags,
 * points, life and death, and what it reports back as size, clone and overlap. Tests with one
 * group keep it in the fixture's g, which TearDown destroys; the two table tests build a fresh
 * group for each row and destroy it themselves. Sprites that are in no group when a test ends are
 * destroyed by that test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "nexus/group/NxTypedSpriteGroup.h"
#include "tests/nexus/graphics/GraphicsFixture.h"

namespace {

// The graphic gives the sprite its w by h size, which the size and overlap tests measure.
Ref<NxSprite> box(Float x, Float y, Int w = 10, Int h = 10) {
    auto s = make<NxSprite>(x, y);
    s->makeGraphic(w, h, 0xffffffffu);
    return s;
}

} // namespace

class NxTypedSpriteGroupTest : public GraphicsFixture {
protected:
    // Stays null in the table tests, so TearDown checks it first.
    Ref<NxSpriteGroup> g;
    void TearDown() override {
        // Runs before the base fixture's teardown. A test may have destroyed g already, so this
        // can be a second destroy of the same group.
        if (g) g->destroy();
        g = nullptr;
        GraphicsFixture::TearDown();
    }
};

TEST_F(NxTypedSpriteGroupTest, MembersStandRelativeToTheGroup) {
    g = make<NxSpriteGroup>(100, 50);
    EXPECT_EQ(g->nexusType, NxType::SPRITEGROUP);
    // Adding shifts the sprite by the group's position: 10 + 100 = 110 and 0 + 50 = 50.
    auto m = g->add(box(10, 0));
    EXPECT_EQ(m->x, 110);
    EXPECT_EQ(m->y, 50);
    // Members move by the change, not to the new value: 120 - 100 = 20, so 110 becomes 130.
    g->set_x(120);
    EXPECT_EQ(m->x, 130);
    EXPECT_EQ(m->y, 50);
    g->set_y(50); // no change: no pass
    EXPECT_EQ(m->y, 50);
    g->set_x(100);
    // Removing takes the group's position off again, 110 - 100 = 10, so the sprite is back where
    // it was made.
    g->remove(m);
    EXPECT_EQ(m->x, 10);
    EXPECT_EQ(m->y, 0);
    EXPECT_EQ(m->_cameras, nullptr);
    // The group no longer holds this sprite, so destroying g would not reach it.
    m->destroy();
}

TEST_F(NxTypedSpriteGroupTest, SetPositionSkipsMembersThatDoNotExist) {
    g = make<NxSpriteGroup>(100, 50);
    auto a = g->add(box(0, 0));
    auto b = g->add(box(5, 5));
    // By now b stands at 105, 55, and it must still be there after the group moves.
    b->set_exists(false);
    g->setPosition(0, 0);
    EXPECT_EQ(a->x, 0);
    EXPECT_EQ(a->y, 0);
    EXPECT_EQ(b->x, 105);
    EXPECT_EQ(b->y, 55);
    EXPECT_EQ(g->x, 0);
    EXPECT_EQ(g->y, 0);
}

TEST_F(NxTypedSpriteGroupTest, AlphaScalesOrSetsTheMembers) {
    struct Case {
        const char* name;
        bool direct;
        std::vector<Float> memberAlphas;
        std::vector<Float> groupAlphas; // applied in turn
        std::vector<Float> expected;
    };
    // Without directAlpha each member is multiplied by new alpha / old alpha: for 0.5 then 1 the
    // factors are 0.5 and 2, so 0.8 goes to 0.4 and back. From a group alpha of 0 there is no
    // ratio, so members take the new value itself. A member at 0 under factor 0.5 gets 1 / 0.5 =
    // 2, clamped to 1. A group alpha of 1.7 is held at 1, a factor of 1, which leaves 0.6 alone.
    const Case cases[] = {
        {"scale down and back", false, {1, 0.8}, {0.5, 1}, {1, 0.8}},
        {"scale down", false, {1, 0.8}, {0.5}, {0.5, 0.4}},
        {"to zero", false, {1, 1}, {0.5, 0}, {0, 0}},
        {"from zero sets directly", false, {1, 1}, {0.5, 0, 0.5}, {0.5, 0.5}},
        {"member at zero goes to 1 / factor, clamped", false, {0}, {0.5}, {1}},
        {"direct alpha", true, {1, 0.2}, {0.3}, {0.3, 0.3}},
        {"above 1 is clamped", false, {0.6}, {1.7}, {0.6}},
    };
    for (const Case& c : cases) {
        auto group = make<NxSpriteGroup>();
        group->directAlpha = c.direct;
        std::vector<Ref<NxSprite>> members;
        for (Float a : c.memberAlphas) {
            auto m = group->add(box(0, 0));
            // Set while the group's alpha is still 1, so the first factor equals the first entry
            // of groupAlphas.
            m->set_alpha(a);
            members.push_back(m);
        }
        for (Float a : c.groupAlphas)
            group->set_alpha(a);
        for (size_t i = 0; i < members.size(); ++i)
            EXPECT_DOUBLE_EQ(members[i]->alpha, c.expected[i]) << c.name << " member " << i;
        EXPECT_LE(group->alpha, 1) << c.name;
        group->destroy();
    }
}

TEST_F(NxTypedSpriteGroupTest, PropertiesFanOutToEveryMember) {
    struct Case {
        const char* name;
        std::function<void(NxSpriteGroup&)> change;
        std::function<bool(NxSprite&)> reached;
        // True for alive and for the points (offset, origin, scale, scrollFactor); the other
        // setters reach members only while the group exists.
        bool reachesWhileNotExisting;
    };
    const Case cases[] = {
        {"angle", [](NxSpriteGroup& g) { g.set_angle(30); }, [](NxSprite& m) { return m.angle == 30; },
         false},
        {"color", [](NxSpriteGroup& g) { g.set_color(0xff0000); },
         [](NxSprite& m) { return m.color.value == 0xff0000; }, false},
        {"blend", [](NxSpriteGroup& g) { g.set_blend(display::BlendMode::ADD); },
         [](NxSprite& m) { return m.blend == display::BlendMode::ADD; }, false},
        {"flipX", [](NxSpriteGroup& g) { g.set_flipX(true); }, [](NxSprite& m) { return m.flipX; }, false},
        {"flipY", [](NxSpriteGroup& g) { g.set_flipY(true); }, [](NxSprite& m) { return m.flipY; }, false},
        {"moves", [](NxSpriteGroup& g) { g.set_moves(false); }, [](NxSprite& m) { return !m.moves; }, false},
        {"immovable", [](NxSpriteGroup& g) { g.set_immovable(true); },
         [](NxSprite& m) { return m.immovable; }, false},
        {"solid", [](NxSpriteGroup& g) { g.set_solid(false); },
         [](NxSprite& m) { return m.allowCollisions == 0; }, false},
        {"visible", [](NxSpriteGroup& g) { g.set_visible(false); }, [](NxSprite& m) { return !m.visible; },
         false},
        {"active", [](NxSpriteGroup& g) { g.set_active(false); }, [](NxSprite& m) { return !m.active; },
         false},
        {"alive", [](NxSpriteGroup& g) { g.set_alive(false); }, [](NxSprite& m) { return !m.alive; }, true},
        {"offset", [](NxSpriteGroup& g) { g.offset->set(3, 4); },
         [](NxSprite& m) { return m.offset->x == 3 && m.offset->y == 4; }, true},
        {"origin", [](NxSpriteGroup& g) { g.origin->set_x(5); }, [](NxSprite& m) { return m.origin->x == 5; },
         true},
        {"scale", [](NxSpriteGroup& g) { g.scale->set(2, 3); },
         [](NxSprite& m) { return m.scale->x == 2 && m.scale->y == 3; }, true},
        {"scroll factor", [](NxSpriteGroup& g) { g.scrollFactor->set_y(0); },
         [](NxSprite& m) { return m.scrollFactor->y == 0; }, true},
    };
    for (const Case& c : cases) {
        for (bool groupExists : {true, false}) {
            auto group = make<NxSpriteGroup>();
            auto a = group->add(box(0, 0));
            auto b = group->add(box(0, 0));
            if (!groupExists) group->exists = false; // stored directly: the members keep existing
            c.change(*group);
            // The rows expecting false also prove that a new sprite does not already have the
            // tested value, so a pass with an existing group means the change arrived.
            const bool expected = groupExists || c.reachesWhileNotExisting;
            EXPECT_EQ(c.reached(*a), expected) << c.name << (groupExists ? "" : " (group not existing)");
            EXPECT_EQ(c.reached(*b), expected) << c.name << (groupExists ? "" : " (group not existing)");
            group->destroy();
        }
    }
}

TEST_F(NxTypedSpriteGroupTest, SizeSpansTheMembers) {
    g = make<NxSpriteGroup>();
    EXPECT_EQ(g->get_width(), 0);
    g->add(box(10, 0, 20, 5));
    g->add(box(50, 3, 30, 5));
    // From the leftmost edge to the rightmost: 50 + 30 - 10 = 70. The height is likewise 3 + 5 - 0
    // = 8.
    EXPECT_EQ(g->get_width(), 70);
    EXPECT_EQ(g->get_height(), 8);
    // Setting the width has no effect, since it is worked out from the members.
    g->set_width(5);
    EXPECT_EQ(g->get_width(), 70);
}

TEST_F(NxTypedSpriteGroupTest, KillTakesMembersDownBeforeTheInnerGroup) {
    // Members leave through the group's own setters first, so the inner group's kill finds
    // none still existing and never calls a member's kill.
    struct CountingSprite : NxSprite {
        int kills = 0;
        void kill() override {
            ++kills;
            NxSprite::kill();
        }
    };
    g = make<NxSpriteGroup>();
    auto a = make<CountingSprite>();
    g->add(a);
    g->kill();
    EXPECT_FALSE(a->alive);
    EXPECT_FALSE(a->exists);
    EXPECT_FALSE(g->exists);
    EXPECT_EQ(a->kills, 0);
    // Revive must bring back members whose own kill never ran.
    g->revive();
    EXPECT_TRUE(a->alive);
    EXPECT_TRUE(a->exists);
}

TEST_F(NxTypedSpriteGroupTest, CloneAddsMemberClonesAtTheGroupsPosition) {
    g = make<NxSpriteGroup>(100, 50, 5);
    g->add(box(10, 0));
    g->add(box(20, 5));
    auto copy = std::dynamic_pointer_cast<NxSpriteGroup>(g->clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->x, 100);
    EXPECT_EQ(copy->y, 50);
    EXPECT_EQ(copy->group->maxSize, 5);
    ASSERT_EQ(copy->group->length, 2);
    // The originals stand at 110, 50 and 120, 55, but the clones do not keep those offsets: each
    // lands on the group's position itself.
    for (const auto& m : *copy->group->members) {
        EXPECT_EQ(m->x, 100);
        EXPECT_EQ(m->y, 50);
    }
    copy->destroy();
}

TEST_F(NxTypedSpriteGroupTest, OverlapTestsSeeTheInnerGroup) {
    g = make<NxSpriteGroup>();
    auto m = g->add(box(0, 0));
    EXPECT_EQ(NxTypedGroupBase::resolveGroup(g.get()), g->group.get());
    auto probe = box(5, 5);
    // The probe covers 5 to 15 on both axes and m covers 0 to 10; moving m to x 50 parts them.
    EXPECT_TRUE(probe->overlaps(g));
    m->set_x(50);
    EXPECT_FALSE(probe->overlaps(g));
    probe->destroy();
}

TEST_F(NxTypedSpriteGroupTest, AGroupHasNoGraphicOfItsOwn) {
    g = make<NxSpriteGroup>();
    g->makeGraphic(10, 10);
    g->loadGraphic(rt::Dynamic(std::string(kPic)));
    EXPECT_EQ(g->graphic, nullptr);
    EXPECT_EQ(g->get_pixels(), nullptr);
    // Destroy drops the inner group, so the setter called below has to cope with a null one.
    g->destroy();
    EXPECT_EQ(g->group, nullptr);
    g->set_x(5); // fans out to nobody
}
