/*
 * Checks which cell of the icon picture a HealthIcon shows for each character name, and where the
 * icon sits on screen. The name picks the current animation, whose frame 0 or 1 gives the normal
 * or losing cell, and cellFor switches that frame and reads the cell back. The other tests cover
 * mirroring, a missing or unknown name, and following a tracker sprite on update.
 */
#include <string>

#include "nexus/math/NxPoint.h"
#include "source/HealthIcon.h"
#include "tests/source/CharacterFixture.h"

class HealthIconTest : public CharacterFixture {
protected:
    // The grid cell shown with the face set to normal (0) or losing (1).
    static Int cellFor(HealthIcon& icon, Int face) {
        // Needs a current animation: an unknown name leaves _curAnim null, so callers assert on it
        // first. The icon stays on the face chosen here.
        icon.animation->_curAnim->set_curFrame(face);
        return icon.animation->frameIndex;
    }
};

TEST_F(HealthIconTest, CellsPerName) {
    struct Case {
        const char* name;
        Int normal, losing;
        bool antialiasing;
    };
    const Case cases[] = {
        {"bf", 0, 1, true},          {"face", 10, 11, true},
        {"rilo", 10, 11, true},      {"rilo-voca", 10, 11, true},
        {"mom", 6, 7, true},         {"mom-car", 6, 7, true},
        {"monster", 19, 20, true},   {"monster-christmas", 19, 20, true},
        {"gf", 16, 16, true},        {"invisible", 30, 30, true},
        {"bf-pixel", 21, 21, false}, {"gf-pixel", 16, 16, false},
        {"rival", 22, 22, false},    {"rival-angry", 22, 22, false},
        {"spirit", 23, 23, false},   {"bf-christmas", 0, 1, true},
        {"clown", 28, 29, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto icon = make<HealthIcon>(std::string(c.name));
        ASSERT_NE(icon->animation->_curAnim, nullptr);
        EXPECT_EQ(cellFor(*icon, 0), c.normal);
        EXPECT_EQ(cellFor(*icon, 1), c.losing);
        EXPECT_EQ(icon->antialiasing, c.antialiasing);
        EXPECT_EQ(icon->frameWidth, 150);
    }
    auto icon = make<HealthIcon>(std::string("bf"));
    EXPECT_EQ(icon->animation->getNameList().size(), 30u);
    EXPECT_EQ(icon->animation->getNameList()[18], "bf-old") << "the right column follows the left";
}

TEST_F(HealthIconTest, ThePlayersIconIsMirroredAndNullIsBf) {
    auto player = make<HealthIcon>(std::string("bf"), true);
    auto opponent = make<HealthIcon>(std::string("bf"), false);
    EXPECT_TRUE(player->animation->_curAnim->flipX);
    EXPECT_FALSE(opponent->animation->_curAnim->flipX);
    auto unnamed = make<HealthIcon>(std::nullopt);
    EXPECT_EQ(unnamed->animation->get_name(), std::optional<std::string>("bf"));
    EXPECT_EQ(unnamed->scrollFactor->x, 0);
    // An unknown name, unlike a null one, does not fall back to "bf": the icon exists but has no
    // current animation.
    auto unknown = make<HealthIcon>(std::string("nobody"));
    EXPECT_EQ(unknown->animation->_curAnim, nullptr);
    EXPECT_TRUE(unknown->antialiasing);
}

TEST_F(HealthIconTest, FollowsItsTracker) {
    auto icon = make<HealthIcon>(std::string("dad"));
    icon->set_x(5);
    icon->update(0.1);
    EXPECT_EQ(icon->x, 5) << "without a tracker the owner places it";
    auto tracker = make<NxSprite>(100, 200);
    tracker->set_width(50);
    icon->sprTracker = tracker;
    icon->update(0.1);
    // The icon lands 10 past the tracker's right edge (100 + 50 + 10) and 30 above its top (200 -
    // 30).
    EXPECT_EQ(icon->x, 160);
    EXPECT_EQ(icon->y, 170);
}
