// The transition sub-state: the effect it hosts, its double update, its release.
#include "nexus/addons/transition/Transition.h"

#include <gtest/gtest.h>

#include "nexus/addons/transition/TransitionFade.h"
#include "nexus/addons/transition/TransitionTiles.h"
#include "tests/nexus/addons/transition/TransitionFixture.h"

// Checks how the sub-state turns a record's type into a hosted effect and passes calls on to it.
// Construction picks the effect and adds it as the sole member; status, start, updates and the
// finish callback then go through the sub-state, and destroy() lets go of the effect and its
// callback. With no effect, the same calls must do nothing.
class TransitionTest : public TransitionFixture {};

TEST_F(TransitionTest, TheRecordsTypeChoosesTheOnlyMemberFixedOnTheScreen) {
    struct Case {
        const char* type;
        const rt::ClassInfo* effect; // null: none
    };
    // An unknown name such as "wipe" and a null type must behave like "none".
    const Case cases[] = {{"fade", &TransitionFade::staticClass()},
                          {"tiles", &TransitionTiles::staticClass()},
                          {"none", nullptr},
                          {"wipe", nullptr},
                          {nullptr, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type ? c.type : "null");
        auto data = record("fade");
        data->type = c.type ? std::optional<std::string>(c.type) : std::nullopt;
        auto t = make<Transition>(data);
        if (!c.effect) {
            EXPECT_FALSE(t->_effect);
            EXPECT_TRUE(t->members->empty()) << "nothing half built";
            t->setStatus(TransitionStatus::FULL);
            t->start(TransitionStatus::OUT);
            EXPECT_FALSE(t->set_finishCallback([] {}));
            t->update(kStep);
        } else {
            ASSERT_TRUE(t->_effect);
            // Comparing addresses demands the exact class; a subclass would fail.
            EXPECT_EQ(&t->_effect->classInfo(), c.effect);
            ASSERT_EQ(t->members->size(), 1u);
            EXPECT_EQ((*t->members)[0], t->_effect);
            EXPECT_EQ(t->_effect->scrollFactor->x, 0);
            EXPECT_EQ(t->_effect->scrollFactor->y, 0);
        }
        t->destroy();
    }
}

TEST_F(TransitionTest, EachUpdateAdvancesTheEffectTwice) {
    auto t = make<Transition>(record("tiles", 1, 0, 100));
    auto tiles = rt::cast<TransitionTiles>(t->_effect);
    ASSERT_TRUE(tiles);
    t->setStatus(TransitionStatus::EMPTY);
    t->start(TransitionStatus::IN);
    // The duration of 100 spread over 40 columns keeps the last column waiting 39 × 2.5 = 97.5 s,
    // so its counter simply sums the two passes of 0.25.
    t->update(0.25);
    EXPECT_DOUBLE_EQ(tiles->_tiles.back()->_count, 0.5) << "the last column is still waiting";
    t->destroy();
}

TEST_F(TransitionTest, DestroyReleasesTheEffectAndMayRunTwice) {
    auto t = make<Transition>(record("fade", 0, 1));
    int calls = 0;
    t->set_finishCallback([&calls] { ++calls; });
    // A second reference keeps the effect readable after the sub-state has dropped it.
    Ref<TransitionEffect> effect = t->_effect;
    EXPECT_TRUE(t->get_finishCallback());
    t->start(TransitionStatus::IN);
    t->destroy();
    EXPECT_FALSE(t->_effect);
    EXPECT_FALSE(effect->finishCallback);
    EXPECT_FALSE(effect->group) << "destroyed";
    EXPECT_FALSE(t->get_finishCallback());
    t->destroy();
    // Covers the fade's whole duration, so a tween or timer that survived destroy() would raise
    // the count.
    plugins(1.0);
    plugins();
    EXPECT_EQ(calls, 0);
}
