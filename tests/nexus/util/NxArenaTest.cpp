#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "nexus/NxSprite.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/math/NxMatrix.h"
#include "nexus/util/NxArena.h"
#include "platform/display/ColorTransform.h"

namespace {

struct ArenaCounted : rt::Object {
    static inline int alive = 0;
    Float value = 0;
    void construct(Float v) {
        value = v;
        ++alive;
    }
    ~ArenaCounted() override { --alive; }
};

} // namespace

// Objects made in an arena lie in it while it has room and come from the heap after; each keeps
// its own lifetime, past the maker's release, and the arena lasts until the last one goes (the
// sanitizer run reports the block if it stays, and a touch of a freed one).
TEST(NxArena, ObjectsKeepTheirOwnLifetimes) {
    NxArena* arena = NxArena::create(2 * (sizeof(ArenaCounted) + 48));
    Ref<ArenaCounted> first = arena->make<ArenaCounted>(1);
    Ref<ArenaCounted> second = arena->make<ArenaCounted>(2);
    Ref<ArenaCounted> spilled = arena->make<ArenaCounted>(3);
    for (int i = 0; i < 4 && arena->holds(spilled.get()); ++i)
        spilled = arena->make<ArenaCounted>(3);
    EXPECT_TRUE(arena->holds(first.get()));
    EXPECT_TRUE(arena->holds(second.get()));
    EXPECT_FALSE(arena->holds(spilled.get())) << "a full arena hands out heap objects";
    EXPECT_LE(arena->used(), arena->capacity());
    arena->release();

    WeakRef<ArenaCounted> weakFirst = first;
    first.reset();
    EXPECT_TRUE(weakFirst.expired());
    EXPECT_EQ(second->value, 2) << "a neighbour outlives the object beside it";
    WeakRef<ArenaCounted> weakSecond = second;
    second.reset();
    EXPECT_TRUE(weakSecond.expired());
    EXPECT_EQ(spilled->value, 3);
    spilled.reset();
    EXPECT_EQ(ArenaCounted::alive, 0);
}

// A sprite's controller, matrix and colour transform lie together; a controller held past its
// sprite still works and no longer reaches back, and the sprite's parts go with their last holder.
TEST(NxArena, SpritePartsLieTogetherAndOutliveTheSprite) {
    auto sprite = make<NxSprite>();
    const auto at = [](const void* p) { return reinterpret_cast<std::intptr_t>(p); };
    const std::intptr_t base = at(sprite->animation.get());
    for (const void* part : {static_cast<const void*>(sprite->_matrix.get()),
                             static_cast<const void*>(sprite->colorTransform.get())})
        EXPECT_LT(std::abs(at(part) - base), 1024) << "parts made together lie in one block";

    Ref<NxAnimationController> controller = sprite->animation;
    WeakRef<NxMatrix> matrix = sprite->_matrix;
    WeakRef<display::ColorTransform> transform = sprite->colorTransform;
    sprite->destroy();
    sprite.reset();
    EXPECT_TRUE(matrix.expired());
    EXPECT_TRUE(transform.expired());
    EXPECT_EQ(controller->_sprite, nullptr);
    controller->update(1.0 / 60);
    controller.reset();
}
