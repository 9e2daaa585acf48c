// The animation controller: storing animations from indices, prefixes and numbered names,
// playing them, the frame index with its fallbacks and callback, copying between sprites and
// the pre-rotated animation.
#include "nexus/animation/NxAnimationController.h"

#include <cmath>
#include <limits>

#include "tests/nexus/SpriteFixture.h"

namespace {

// Checks how animations are stored, played and copied on sprites cut from a plain bitmap or an
// atlas. The add methods turn indices or frame names into a list of sprite frame numbers; play()
// picks a stored list, and updates advance through it, setting frameIndex, which gives the sprite
// its frame and calls the callback. Several tests let those callbacks destroy or release the
// sprite in mid-update. There a reference to the controller must not be used afterwards, so the
// checks go through the sprite or a weak reference.
class NxAnimationControllerTest : public SpriteFixture {};

TEST_F(NxAnimationControllerTest, AddDropsOutOfRangeIndicesOnACopy) {
    auto sprite = tileSprite(5);
    auto& controller = *sprite->animation;

    auto given = rt::newArray<Int>({0, 7, 2});
    // Five frames allow indices up to 4, so 7 is dropped. The filtering works on a copy, and the
    // caller's array keeps all three entries.
    controller.add("a", given);
    EXPECT_EQ(*controller.getByName("a")->frames, (std::vector<Int>{0, 2}));
    EXPECT_EQ(*given, (std::vector<Int>{0, 7, 2}));

    // A negative index passes the check, so nothing needs filtering here and no copy is made.
    auto inRange = rt::newArray<Int>({-1, 2});
    controller.add("b", inRange);
    EXPECT_EQ(controller.getByName("b")->frames, inRange); // kept by reference

    controller.add("b", rt::newArray<Int>({5, 9}));
    EXPECT_EQ(controller.getByName("b")->frames, inRange); // nothing left: the earlier one stays
    // A null list stores nothing under the name.
    controller.add("c", nullptr);
    EXPECT_FALSE(controller.getByName("c"));
    // The list follows the order of adding, and the refused second add of "b" neither moved nor
    // removed it.
    EXPECT_EQ(controller.getNameList(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(NxAnimationControllerTest, AddByPrefixOrdersByTheNumberInTheName) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        const char* prefix;
        std::vector<std::string> expected;
    };
    // Sorting the names as text would put 10 before 2. In the last case runB and runA both count
    // as 0, so they keep their own order and come before run1.
    const Case cases[] = {
        {"numbers",
         {"BF idle dance10", "BF idle dance2", "BF idle dance1", "other"},
         "BF idle dance",
         {"BF idle dance1", "BF idle dance2", "BF idle dance10"}},
        {"extension",
         {"walk0002.png", "walk0010.png", "walk0001.png"},
         "walk",
         {"walk0001.png", "walk0002.png", "walk0010.png"}},
        {"no digits count as 0, in collection order",
         {"run3", "runB", "run1", "runA"},
         "run",
         {"runB", "runA", "run1", "run3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto sprite = atlasSprite(c.names);
        sprite->animation->addByPrefix("anim", c.prefix, 24, false);
        auto anim = sprite->animation->getByName("anim");
        ASSERT_TRUE(anim);
        EXPECT_EQ(frameNames(sprite, anim), c.expected);
        EXPECT_EQ(anim->frameRate, 24);
        EXPECT_FALSE(anim->looped);
        // A prefix that matches no frame adds no animation, rather than an empty one.
        sprite->animation->addByPrefix("none", "missing");
        EXPECT_FALSE(sprite->animation->getByName("none"));
    }
}

TEST_F(NxAnimationControllerTest, AddByIndicesOnTheGeneratedDancerAtlas) {
    // The generated atlas is found by relative paths, so the working directory is set for the
    // whole process and stays changed after the test.
    std::filesystem::current_path(TUVOLO_BUILD_DIR);
    display::Assets::reset();
    display::Assets::libraryPaths["shared"] = "manifest/shared.json";
    const std::string base = "shared:assets/shared/images/characters/GF_assets";
    auto frames = NxAtlasFrames::fromSparrow(rt::Dynamic(base + ".png"), base + ".xml");
    ASSERT_TRUE(frames);
    auto sprite = make<NxSprite>();
    sprites.push_back(sprite);
    sprite->set_frames(frames);

    // Frame 30 comes first and 0 to 14 follow, so the result must keep the order asked for instead
    // of sorting it.
    auto indices = rt::newArray<Int>({30});
    for (Int i = 0; i <= 14; ++i)
        indices->push_back(i);
    sprite->animation->addByIndices("danceLeft", "GF Dancing Beat", indices, "", 24, false);
    auto anim = sprite->animation->getByName("danceLeft");
    ASSERT_TRUE(anim);
    std::vector<std::string> expected;
    for (Int i : *indices) {
        char name[32];
        // The atlas pads numbers to four digits, so index 30 becomes "GF Dancing Beat0030",
        // although addByIndices is given plain integers.
        std::snprintf(name, sizeof name, "GF Dancing Beat%04d", i);
        expected.push_back(name);
    }
    EXPECT_EQ(frameNames(sprite, anim), expected);
    EXPECT_EQ(anim->frameRate, 24);

    // -1 means not found; addByIndices leaves such indices out, and with none left it stores
    // nothing.
    EXPECT_EQ(sprite->animation->findSpriteFrame("GF Dancing Beat", 999, ""), -1);
    sprite->animation->addByIndices("none", "GF Dancing Beat", rt::newArray<Int>({998, 999}), "");
    EXPECT_FALSE(sprite->animation->getByName("none"));
    // Drops the library path set above, so that later tests don't find this atlas library.
    display::Assets::reset();
}

TEST_F(NxAnimationControllerTest, FindSpriteFrameTakesTheFirstMatchInCollectionOrder) {
    // "x3.png" and "x0003.png" both carry the number 3, and the earlier one, at position 0, wins.
    auto sprite = atlasSprite({"x3.png", "x0003.png", "x4.png", "x", "y3.png"});
    auto& controller = *sprite->animation;
    EXPECT_EQ(controller.findSpriteFrame("x", 3, ".png"), 0);
    EXPECT_EQ(controller.findSpriteFrame("x", 4, ".png"), 2);
    EXPECT_EQ(controller.findSpriteFrame("x", 3, ".jpg"), -1);
    // "x" has the prefix but not the ".png" ending, so it can't stand in for number 0.
    EXPECT_EQ(controller.findSpriteFrame("x", 0, ".png"), -1);
}

TEST_F(NxAnimationControllerTest, PlayOfNullAndOfUnknownNames) {
    auto sprite = tileSprite(5);
    auto& controller = *sprite->animation;
    controller.add("a", rt::newArray<Int>({1, 2}), 10);
    controller.play("a");
    // This reference keeps the animation's flags readable after the controller has let go of it.
    auto a = controller._curAnim;
    ASSERT_TRUE(a);
    EXPECT_EQ(controller.get_name(), std::optional<std::string>("a"));
    EXPECT_FALSE(controller.get_finished());

    // An unknown name leaves the current animation running, unlike null below, which stops it and
    // clears it.
    controller.play("unknown");
    EXPECT_EQ(controller._curAnim, a);
    EXPECT_FALSE(a->finished);

    controller.play(std::nullopt);
    EXPECT_FALSE(controller._curAnim);
    EXPECT_TRUE(a->finished);
    EXPECT_TRUE(a->paused);
    // With no current animation the controller reports itself finished.
    EXPECT_TRUE(controller.get_finished());
    EXPECT_EQ(controller.get_name(), std::nullopt);

    // Setting the name plays the stored animation; stopping it did not remove it from the
    // controller.
    controller.set_name("a");
    EXPECT_EQ(controller._curAnim, a);
}

TEST_F(NxAnimationControllerTest, FrameIndexWrapsAndNegativeIndicesHandNoFrame) {
    // Records each frame handed to the sprite, nulls included, because the sprite's own frame
    // field wouldn't show that a null had been passed.
    struct Shown : NxSprite {
        std::vector<Ref<NxFrame>> handed;
        Ref<NxFrame> set_frame(const Ref<NxFrame>& value) override {
            handed.push_back(value);
            return NxSprite::set_frame(value);
        }
    };
    auto sprite = make<Shown>();
    sprites.push_back(sprite);
    // A 5 × 1 bitmap cut into 1 × 1 cells gives five frames.
    sprite->loadGraphic(rt::Dynamic(make<display::BitmapData>(5, 1)), true, 1, 1);
    auto& controller = *sprite->animation;
    const auto& list = *sprite->frames->frames;

    // Loading already showed a frame, which must not be mistaken for one set below.
    sprite->handed.clear();
    // Indices past the end wrap around: 7 % 5 = 2.
    EXPECT_EQ(controller.set_frameIndex(7), 2);
    EXPECT_EQ(sprite->handed.back(), list[2]);
    EXPECT_EQ(sprite->frame, list[2]);

    // A negative index is kept as it is and not wrapped; the setter receives null for it.
    EXPECT_EQ(controller.set_frameIndex(-1), -1);
    EXPECT_FALSE(sprite->handed.back());
    EXPECT_EQ(controller.frameIndex, -1);

    auto empty = make<NxSprite>();
    sprites.push_back(empty);
    EXPECT_EQ(empty->animation->set_frameIndex(3), -1); // no frames: nothing stored
}

TEST_F(NxAnimationControllerTest, FrameCallbackGetsTheAnimationOrThePosition) {
    auto sprite = tileSprite(5);
    auto& controller = *sprite->animation;
    // Each entry holds the name, the position within the animation and the sprite's frame index.
    std::vector<std::tuple<std::optional<std::string>, Int, Int>> calls;
    controller.callback = [&](const std::optional<std::string>& name, Int frame, Int index) {
        calls.emplace_back(name, frame, index);
    };
    controller.set_frameIndex(3);
    controller.add("a", rt::newArray<Int>({4, 1}));
    controller.play("a", false, false, 1);
    ASSERT_EQ(calls.size(), 2u);
    // With no animation playing there is no name, and the sprite's frame index stands in for the
    // position: 3 and 3.
    EXPECT_EQ(calls[0], std::make_tuple(std::optional<std::string>(), 3, 3));
    // Play starts at position 1 of {4, 1}, which shows sprite frame 1.
    EXPECT_EQ(calls[1], std::make_tuple(std::optional<std::string>("a"), 1, 1));
}

TEST_F(NxAnimationControllerTest, ACallbackMayDestroyTheSprite) {
    auto sprite = tileSprite(5);
    auto& controller = *sprite->animation;
    controller.add("once", rt::newArray<Int>({0, 1}), 10, false);
    controller.finishCallback = [&](const std::optional<std::string>&) { sprite->destroy(); };
    controller.play("once");
    // Two frames at 10 fps take 0.2 s, so an update of one second runs past the end.
    sprite->update(1); // finishes, and the callback destroys the sprite under the update
    // Read through the sprite, because the controller reference above may no longer refer to a
    // live object.
    EXPECT_FALSE(sprite->animation);
    EXPECT_FALSE(sprite->graphic);
}

// Whatever runs on a frame change may destroy the sprite under the update: the frame callback,
// the finish callback and a subclass's frame setter. The controller and the animation hold
// themselves while it runs (the sanitizers see any touch after).
TEST_F(NxAnimationControllerTest, WhatRunsOnAFrameChangeMayDestroyTheSprite) {
    struct DestroyedBySetFrame : NxSprite {
        // Starts unarmed, as loading the graphic and playing the animation also pass through
        // set_frame.
        Bool armed = false;
        Ref<NxFrame> set_frame(const Ref<NxFrame>& value) override {
            // The base setter runs first, so the frame is already in place when the sprite is
            // destroyed inside its own setter.
            Ref<NxFrame> shown = NxSprite::set_frame(value);
            if (armed) {
                armed = false; // destroy shows no frame, through here again
                destroy();
            }
            return shown;
        }
    };
    enum class By { FrameCallback, FinishCallback, FrameSetter };
    for (By by : {By::FrameCallback, By::FinishCallback, By::FrameSetter}) {
        SCOPED_TRACE(static_cast<int>(by));
        Ref<NxSprite> sprite;
        if (by == By::FrameSetter) {
            sprite = make<DestroyedBySetFrame>();
            sprite->loadGraphic(rt::Dynamic(make<display::BitmapData>(5, 1)), true, 1, 1);
            sprites.push_back(sprite);
        } else {
            sprite = tileSprite(5);
        }
        auto& controller = *sprite->animation;
        controller.add("once", rt::newArray<Int>({0, 1, 2}), 10, false);
        // Played before the hooks are set or armed, so the first frame shown here does not set
        // them off and the destruction happens inside update().
        controller.play("once");
        if (by == By::FrameCallback)
            controller.callback = [&](const std::optional<std::string>&, Int, Int) { sprite->destroy(); };
        else if (by == By::FinishCallback)
            controller.finishCallback = [&](const std::optional<std::string>&) { sprite->destroy(); };
        else
            static_cast<DestroyedBySetFrame&>(*sprite).armed = true;
        // One second covers all three frames at 10 fps, enough to reach both a frame change and
        // the finish.
        sprite->update(1);
        EXPECT_FALSE(sprite->animation);
    }
}

// The same callbacks may drop the last reference to the sprite instead (the update and the play
// are reached through a plain pointer, as a group's pass reaches its members): the animation
// stops advancing and nothing of the freed sprite is read (the sanitizers see any touch).
TEST_F(NxAnimationControllerTest, ACallbackMayDropTheLastReferenceToTheSprite) {
    enum class By { FrameCallback, FinishCallback, PlayOfAFlippedAnimation };
    for (By by : {By::FrameCallback, By::FinishCallback, By::PlayOfAFlippedAnimation}) {
        SCOPED_TRACE(static_cast<int>(by));
        // Not added to the fixture's list, because that second reference would keep the sprite
        // alive after the reset.
        auto sprite = make<NxSprite>();
        sprite->loadGraphic(rt::Dynamic(make<display::BitmapData>(5, 1)), true, 1, 1);
        WeakRef<NxSprite> watch = sprite;
        // The callbacks clear the local reference, so the call goes through a pointer of its own,
        // which is not used again once it returns.
        NxSprite* raw = sprite.get();
        auto& controller = *sprite->animation;
        controller.add("once", rt::newArray<Int>({0, 1, 2, 3}), 10, false);
        controller.add("flipped", rt::newArray<Int>({4}), 0, false, true); // no delay: ends in play
        int calls = 0;
        if (by == By::FrameCallback) {
            controller.play("once");
            controller.callback = [&](const std::optional<std::string>&, Int, Int) {
                ++calls;
                sprite.reset();
            };
            raw->update(1); // three frames are due: only the first runs
        } else if (by == By::FinishCallback) {
            controller.play("once");
            controller.finishCallback = [&](const std::optional<std::string>&) {
                ++calls;
                sprite.reset();
            };
            raw->update(1);
        } else {
            // Set before play(), unlike the cases above, because this animation finishes inside
            // that call.
            controller.finishCallback = [&](const std::optional<std::string>&) {
                ++calls;
                sprite.reset();
            };
            controller.play("flipped"); // the flip would then mark the freed sprite dirty
        }
        // Exactly one call also shows that the animation took no further step after its sprite was
        // released.
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(watch.expired());
    }
}

// A huge frame rate, or a delay or timer written by name, advances at most one loop cycle per
// update and never hangs; whole cycles past that are dropped.
TEST_F(NxAnimationControllerTest, TheFramesAdvancedPerUpdateAreBounded) {
    struct Case {
        const char* what;
        // A negative delay or a timer of 0 leaves the animation's own value alone. At 30 fps a
        // frame lasts about 0.033 s: a step of 0.05 s brings one change, while a lag of 1 s would
        // owe about 30 and is held to the loop's 4.
        Float frameRate, delay, timer, elapsed;
        int minChanges, maxChanges; // none where the delay cannot bring the timer down
    } cases[] = {
        {"rate 1e20", 1e20, -1, 0, 1.0 / 60, 0, 4},
        {"rate 1e8", 1e8, -1, 0, 1.0 / 60, 4, 4},
        {"delay 1e-300 by name", 30, 1e-300, 0, 1.0 / 60, 0, 4},
        {"timer 1e300 by name", 30, -1, 1e300, 1.0 / 60, 0, 4},
        {"a lag of a second at 30 fps", 30, -1, 0, 1, 4, 4},
        {"an ordinary step", 30, -1, 0, 1.0 / 20, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto sprite = tileSprite(4);
        auto& controller = *sprite->animation;
        controller.add("loop", rt::newArray<Int>({0, 1, 2, 3}), c.frameRate, true);
        controller.play("loop");
        int changes = 0;
        // Installed after play(), so the first frame it shows is not counted as a change.
        controller.callback = [&](const std::optional<std::string>&, Int, Int) { ++changes; };
        auto anim = controller._curAnim;
        if (c.delay >= 0) {
            // Writes the field by its name at run time, so the value does not come from a frame
            // rate given to add().
            ASSERT_TRUE(rt::Reflect::setProperty(Ref<rt::Object>(anim), "delay", rt::Dynamic(c.delay)));
        }
        if (c.timer > 0) {
            ASSERT_TRUE(rt::Reflect::setProperty(Ref<rt::Object>(anim), "_frameTimer", rt::Dynamic(c.timer)));
        }
        sprite->update(c.elapsed);
        EXPECT_GE(changes, c.minChanges);
        EXPECT_LE(changes, c.maxChanges);
        // A remainder larger than one delay would be paid out in the next update, and the bound
        // would only spread the backlog over several of them.
        EXPECT_LE(anim->_frameTimer, anim->delay) << "nothing left over to run next time";
    }
}

TEST_F(NxAnimationControllerTest, CopiesAppendWithoutChangingTheirSource) {
    auto source = atlasSprite({"walk0", "walk1", "walk2", "run0", "run1"});
    source->animation->addByPrefix("walk", "walk");
    source->animation->play("walk");
    // The clone gets animation objects of its own, but their frame lists are still the source's
    // arrays.
    Ref<NxSprite> copy = source->clone();
    sprites.push_back(copy);
    auto original = source->animation->getByName("walk");
    auto copied = copy->animation->getByName("walk");
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->frames, original->frames); // shared by reference

    // Appending to a shared list has to copy it first, otherwise the source would grow as well: 3
    // + 2 = 5 here, still 3 there.
    copy->animation->appendByPrefix("walk", "run");
    EXPECT_EQ(copied->frames->size(), 5u);
    EXPECT_EQ(original->frames->size(), 3u);
    EXPECT_EQ(frameNames(copy, copied),
              (std::vector<std::string>{"walk0", "walk1", "walk2", "run0", "run1"}));

    source->animation->appendByPrefix("walk", "run"); // now unshared: appended in place
    EXPECT_EQ(original->frames->size(), 5u);
    // An unknown animation, or a prefix without a match, changes nothing.
    copy->animation->appendByPrefix("missing", "run");
    copy->animation->appendByPrefix("walk", "missing");
    EXPECT_EQ(copied->frames->size(), 5u);
}

TEST_F(NxAnimationControllerTest, CopyFromKeepsOrderAndCurrentAnimation) {
    auto source = tileSprite(6);
    source->animation->add("b", rt::newArray<Int>({1}));
    source->animation->add("a", rt::newArray<Int>({2, 3}), 12, false, true);
    source->animation->add("c", rt::newArray<Int>({5}));
    source->animation->play("a");
    auto target = tileSprite(4); // fewer frames: "c" is dropped by add's check
    // Present beforehand to show that copying replaces the target's animations instead of adding
    // to them.
    target->animation->add("old", rt::newArray<Int>({0}));
    target->animation->copyFrom(source->animation);
    EXPECT_EQ(target->animation->getNameList(), (std::vector<std::string>{"b", "a"}));
    auto a = target->animation->getByName("a");
    // The current animation is carried over as the target's own object of that name, not as the
    // source's.
    EXPECT_EQ(target->animation->_curAnim, a);
    EXPECT_EQ(a->frameRate, 12);
    EXPECT_FALSE(a->looped);
    EXPECT_TRUE(a->flipX);
    // "a" is {2, 3}, so playing it shows sprite frame 2.
    EXPECT_EQ(target->animation->frameIndex, 2);
    target->animation->copyFrom(target->animation); // itself: nothing lost
    EXPECT_EQ(target->animation->getNameList().size(), 2u);
}

TEST_F(NxAnimationControllerTest, PrerotatedAnimationFollowsTheAngle) {
    auto sprite = tileSprite(36);
    // 360 / 10 gives the 36 rotations, one for each frame of the sprite.
    sprite->bakedRotationAngle = 10;
    sprite->animation->add("a", rt::newArray<Int>({0}));
    // Creating the rotated animation removes the stored ones, so "a" is gone from the name list.
    sprite->animation->createPrerotated();
    ASSERT_TRUE(sprite->animation->_prerotated);
    EXPECT_EQ(sprite->animation->_prerotated->rotations, 36);
    EXPECT_TRUE(sprite->animation->getNameList().empty());
    struct Case {
        Float angle;
        Int index;
    };
    // The angle is divided by 10, rounded with halves going up and wrapped into 0 to 35. So 185
    // gives 18.5 and index 19, -5 gives -0.5 and index 0, and -715 gives -71.5, then -71, which
    // wraps to 1.
    const Case cases[] = {{365, 1}, {-5, 0}, {14.9, 1}, {185, 19}, {-725, 0}, {-715, 1}, {720, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        sprite->set_angle(c.angle);
        EXPECT_EQ(sprite->animation->frameIndex, c.index);
        EXPECT_EQ(sprite->frame, (*sprite->frames->frames)[static_cast<size_t>(c.index)]);
    }

    auto copy = tileSprite(36);
    copy->bakedRotationAngle = 10;
    copy->animation->add("x", rt::newArray<Int>({0}));
    // Copying brings the rotated animation across, and the target's own "x" does not survive it.
    copy->animation->copyFrom(sprite->animation);
    EXPECT_TRUE(copy->animation->_prerotated);
    EXPECT_TRUE(copy->animation->getNameList().empty());
}

TEST_F(NxAnimationControllerTest, PrerotatedErrors) {
    auto anim = make<NxPrerotatedAnimation>(nullptr, 10);
    EXPECT_EQ(errorOf([&] { anim->set_angle(std::nan("")); }), "angle must not be NaN");
    // The error comes before the angle is stored, so the old value stays.
    EXPECT_EQ(anim->angle, 0);
    // A baked angle of 0 yields no rotations and construction goes through; the error comes only
    // when an angle is set.
    auto none = make<NxPrerotatedAnimation>(nullptr, 0);
    EXPECT_EQ(none->rotations, 0);
    EXPECT_EQ(errorOf([&] { none->set_angle(20); }), "Mod by 0 Error.");
    EXPECT_EQ(none->angle, 0);
    anim->set_angle(std::numeric_limits<Float>::infinity()); // no frame to pick: index 0
    EXPECT_EQ(anim->curIndex, 0);
}

} // namespace
