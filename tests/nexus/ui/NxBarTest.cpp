// Bars: the value model (range, clamping, callbacks, percent, divisions), the parent field
// read by name every update, the shared images and their cache keys, the filled part cut to
// the value per direction, and what a camera is given to draw.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "nexus/ui/NxBar.h"
#include "platform/display/Stage.h"
#include "runtime/Error.h"
#include "runtime/Reflect.h"
#include "tests/nexus/CameraFixture.h"
#include "tests/platform/display/GLContext.h"
#include "tests/support/GoldenImage.h"

namespace {

// A parent with a numeric field, a field that may be null, and a position.
class BarOwner : public NxObject {
    RT_CLASS(BarOwner)
    Float health = 0;
    Int lives = 0;
    // Starts null, which gives the null case of the missing-field test. Once it is given 7.5, the
    // same name has to be read as that number.
    rt::Dynamic maybe;
};

using Dir = NxBarFillDirection;

// The comparison is exact, with no tolerance, so an expected rectangle has to hold the whole-pixel
// numbers the bar ends up with.
struct Rect {
    Float x, y, w, h;
    bool operator==(const Rect&) const = default;
};
// Found by googletest through the argument's namespace, so a failed comparison prints the four
// numbers instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

} // namespace

// The strings here are the names a bar's parentVariable is matched against, so renaming one breaks
// the tests that bind to it. "noSuchField" is absent, which is what the missing-field cases rely
// on.
RT_REFLECT(BarOwner, "test.BarOwner", NxObject) {
    r.field("health", &BarOwner::health);
    r.field("lives", &BarOwner::lives);
    r.field("maybe", &BarOwner::maybe);
}

// Keeps a strong reference to each bar built through bar() and counts the callbacks wired by
// count(). googletest builds a new fixture for each test, so the list and counters start fresh;
// within one test they add up across bars and cases.
class NxBarTest : public CameraFixture {
protected:
    std::vector<Ref<NxBar>> bars;
    int empties = 0, fills = 0;

    // Bars are destroyed before the base teardown runs, while what CameraFixture set up is still
    // there. A test that has already destroyed its bar empties the list itself, so that this loop
    // does not destroy it a second time.
    void TearDown() override {
        for (auto& bar : bars)
            bar->destroy();
        bars.clear();
        CameraFixture::TearDown();
    }

    // Defaults give a 100 by 10 bar from 0 to 100, where one unit of value is one pixel. The bar
    // is listed only after its constructor returns, so a refused range leaves nothing to tear
    // down. The list's reference also keeps the bar alive, so a test about dropping the last
    // reference must call make itself.
    Ref<NxBar> bar(std::optional<Dir> dir = std::nullopt, Int w = 100, Int h = 10, Float lo = 0,
                   Float hi = 100, Ref<rt::Object> parent = nullptr, const std::string& field = "") {
        auto b = make<NxBar>(0, 0, dir, w, h, parent, field, lo, hi);
        bars.push_back(b);
        return b;
    }
    // Call this after bringing the bar to its starting value, otherwise that first change may be
    // counted too. It replaces callbacks already set on the bar.
    void count(const Ref<NxBar>& b) {
        b->emptyCallback = [this] { ++empties; };
        b->filledCallback = [this] { ++fills; };
    }
    // Adds up everything queued on the camera since its draw stack was last cleared, so a test
    // that draws repeatedly has to clear the stack between draws.
    static size_t quadsOn(const Ref<NxCamera>& c) {
        size_t quads = 0;
        for (auto* item : items(c))
            quads += item->quadCount();
        return quads;
    }
    // Copies the rectangle, so the result stays as it was when the bar is cut again. The bar must
    // still have its rectangle, so do not call this after destroy.
    static Rect cut(const Ref<NxBar>& b) {
        const NxRect& r = *b->_filledNxRect;
        return {r.x, r.y, r.width, r.height};
    }
    // The part of the filled image the cut frame shows; (0, 0, 0, 0) when it shows nothing.
    static Rect shown(const Ref<NxBar>& b) {
        const NxFrame& f = *b->_frontFrame;
        // The type is tested first, so an empty frame is reported as four zeros without its
        // rectangle being read.
        if (f.type == NxFrame::EMPTY) return {0, 0, 0, 0};
        return {f.frame->x, f.frame->y, f.frame->width, f.frame->height};
    }
};

TEST_F(NxBarTest, AnEmptyOrReversedRangeIsRefusedAndChangesNothing) {
    // One pair has equal bounds and the other has them reversed, so a check for max < min alone
    // would let 5 to 5 through.
    for (auto [lo, hi] : {std::pair{5.0, 5.0}, std::pair{6.0, 2.0}}) {
        try {
            bar(std::nullopt, 100, 10, lo, hi);
            ADD_FAILURE() << "built " << lo << " to " << hi;
        } catch (const rt::Error& e) {
            EXPECT_EQ(e.message(), "NxBar: max cannot be less than or equal to min");
        }
    }
    auto b = bar();
    b->set_value(40);
    // The check has to come before any store: after the refused call the old bounds 0 and 100 and
    // the value 40 must all still be in place.
    EXPECT_THROW(b->setRange(3, 3), rt::Error);
    EXPECT_EQ(b->min, 0);
    EXPECT_EQ(b->max, 100);
    EXPECT_EQ(b->value, 40);
}

TEST_F(NxBarTest, TheDefaultBarDescribesItself) {
    auto b = bar();
    // Both ratios come out as 1 here: a range of 100 over 100 percent is 1 unit of value per
    // percent, and 100 pixels over 100 percent is 1 pixel per percent.
    EXPECT_EQ(b->toString(), "(min: 0 | max: 100 | range: 100 | %: 1 | px/%: 1 | value: 0)");
    EXPECT_EQ(b->get_percent(), 0);
    EXPECT_EQ(b->fillDirection, Dir::LEFT_TO_RIGHT);
}

TEST_F(NxBarTest, TheSetterClampsCallsBackOnAChangeToABoundAndReturnsWhatItWasGiven) {
    auto b = bar();
    count(b);
    b->killOnEmpty = true;
    // Moves the bar off its minimum first. It starts at 0, so going straight to -5 would clamp to
    // the value already held and call nothing back.
    b->set_value(50);
    EXPECT_EQ(b->set_value(-5), -5);
    EXPECT_EQ(b->value, 0);
    EXPECT_EQ(empties, 1);
    EXPECT_FALSE(b->alive);
    EXPECT_FALSE(b->exists);

    b->revive();
    b->set_value(100);
    b->set_value(100);
    EXPECT_EQ(fills, 1) << "only a change calls back";
    // The return value is the argument as given, while the stored value is clamped to 100. As 100
    // was already stored, nothing changes and the filled callback stays silent.
    EXPECT_EQ(b->set_value(250), 250);
    EXPECT_EQ(b->value, 100);
    EXPECT_EQ(fills, 1);
    EXPECT_TRUE(b->alive);

    // A new range re-clamps through the setter.
    b->set_value(5);
    empties = 0;
    // The value 5 lies below the new minimum, so it is raised to 10. That is a change that lands
    // on a bound, so the empty callback runs once even though the value went up.
    b->setRange(10, 20);
    EXPECT_EQ(b->value, 10);
    EXPECT_EQ(empties, 1);
}

TEST_F(NxBarTest, PercentIsWholeAndReachesAHundredOnlyAtMax) {
    auto b = bar(std::nullopt, 100, 10, 0, 2);
    struct Case {
        Float value, percent;
    } cases[] = {{0, 0}, {1, 50}, {1.999, 99}, {2, 100}, {0.005, 0}};
    for (const Case& c : cases) {
        b->set_value(c.value);
        EXPECT_EQ(b->get_percent(), c.percent) << c.value;
    }
    // The amount of value in one percent: a range of 2 divided by 100.
    EXPECT_EQ(b->pct, 0.02);
}

TEST_F(NxBarTest, DivisionsOfZeroOrLessStoreAHundred) {
    auto b = bar();
    for (Int given : {0, -3}) {
        // Written straight to the field on each pass, so the 100 checked below can come only from
        // this call and not from the default or the pass before.
        b->numDivisions = 7;
        EXPECT_EQ(b->set_numDivisions(given), given);
        EXPECT_EQ(b->numDivisions, 100);
    }
}

TEST_F(NxBarTest, ANullDirectionKeepsTheCurrentOne) {
    auto b = bar(Dir::BOTTOM_TO_TOP);
    EXPECT_FALSE(b->_fillHorizontal);
    // The setter returns the direction now in force, not the null it was given. The horizontal
    // flag is derived from the direction and has to change along with it.
    EXPECT_EQ(b->set_fillDirection(std::nullopt), Dir::BOTTOM_TO_TOP);
    EXPECT_EQ(b->set_fillDirection(Dir::HORIZONTAL_OUTSIDE_IN), Dir::HORIZONTAL_OUTSIDE_IN);
    EXPECT_TRUE(b->_fillHorizontal);
}

TEST_F(NxBarTest, TheParentFieldIsCopiedEveryUpdateWhileItDiffers) {
    auto owner = make<BarOwner>();
    auto b = bar(Dir::RIGHT_TO_LEFT, 100, 10, 0, 2, owner, "health");
    count(b);
    owner->health = 1.5;
    b->update(0);
    EXPECT_EQ(b->value, 1.5);

    // Out of range: the stored value never equals it, so the setter runs every update, but
    // only the first one changes the value and calls back.
    owner->health = 2.5;
    for (int i = 0; i < 3; ++i)
        b->update(0);
    EXPECT_EQ(b->value, 2);
    EXPECT_EQ(fills, 1);

    // Back inside the range: 1 of 2 is half of 100 pixels, and right to left puts that half at x =
    // 50. The second update finds value and field equal and must leave the cut as it is.
    owner->health = 1;
    b->update(0);
    b->update(0);
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(shown(b), (Rect{50, 0, 50, 10})) << "the same value is not cut again";
}

TEST_F(NxBarTest, AMissingOrNullParentFieldReadsAsZero) {
    struct Case {
        const char* field;
        Float lo, hi;
        // Zero is the minimum of the 0 to 100 bars, so falling to it calls back once. On a range
        // of -10 to 10 zero is the middle, so the value moves there without reaching a bound.
        int callbacks; // the first update changes the value, the second does not
    } cases[] = {{"", 0, 100, 1},
                 {"noSuchField", 0, 100, 1},
                 {"maybe", 0, 100, 1},
                 {"", -10, 10, 0},
                 {"noSuchField", -10, 10, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " on " + std::to_string(c.lo));
        auto owner = make<BarOwner>();
        auto b = bar(std::nullopt, 100, 10, c.lo, c.hi, owner, c.field);
        // Starts at the top, so that reading zero is a real change, and does so before the
        // callbacks are attached. The counter is shared by all cases, hence the reset below.
        b->set_value(c.hi);
        count(b);
        empties = 0;
        for (int i = 0; i < 2; ++i)
            b->update(0);
        EXPECT_EQ(b->value, 0);
        EXPECT_EQ(empties, c.callbacks);
    }
}

// The parent's member is resolved once and kept: it must follow writes by name, a new parent, a
// new field name and a field that is not a number; a parent dropped while bound is never read.
TEST_F(NxBarTest, TheResolvedParentFieldFollowsEveryChange) {
    auto owner = make<BarOwner>(), other = make<BarOwner>();
    other->health = 80;
    other->lives = 3;
    Ref<BarOwner> third = make<BarOwner>(); // held here alone, then dropped while bound
    third->health = 45;
    auto b = bar(std::nullopt, 100, 10, 0, 100, owner, "health");
    // This extra strong reference and the owner variable keep the first parent alive to the end,
    // so the step where the parent goes away tests the reset of the bar's link and not the death
    // of the object.
    const Ref<rt::Object> ownerObject = owner, barObject = b;
    struct Step {
        const char* name;
        std::function<void()> change;
        Float value;
    };
    // The steps build on one another and cannot be reordered: the first parent reads 30 when it
    // comes back because the raw write left 30 in it.
    const Step steps[] = {
        {"a plain write", [&] { owner->health = 10; }, 10},
        {"a write by name", [&] { rt::Reflect::setProperty(ownerObject, "health", rt::Dynamic(20.0)); }, 20},
        {"a raw write by name", [&] { rt::Reflect::setField(ownerObject, "health", rt::Dynamic(Int(30))); },
         30},
        {"a new parent by name", [&] { rt::Reflect::setProperty(barObject, "parent", rt::Dynamic(other)); },
         80},
        {"a whole-number field", [&] { b->parentVariable = "lives"; }, 3},
        {"a field that is not a number",
         [&] {
             other->maybe = rt::Dynamic(7.5);
             b->parentVariable = "maybe";
         },
         7.5},
        {"the first parent again",
         [&] {
             b->parent = owner;
             b->parentVariable = "health";
         },
         30},
        {"the parent gone",
         [&] {
             // The new 60 is written while the bar is still linked. If the bar went on reading
             // through its old binding it would show 60, so staying at 30 proves the binding was
             // dropped.
             owner->health = 60;
             b->parent.reset();
         },
         30},
        {"a parent written straight into the field", [&] { b->parent = third; }, 45},
        {"that parent dropped by its last holder", [&] { third.reset(); }, 45},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        b->update(0);
        EXPECT_EQ(b->value, step.value);
    }
}

// The bar holds its parent weakly: a screen that owns its bar and is its parent is not kept
// alive by it, and a bar whose parent is gone stays where it was.
TEST_F(NxBarTest, TheParentIsHeldWeakly) {
    auto owner = make<BarOwner>();
    WeakRef<BarOwner> watch = owner;
    auto b = bar(std::nullopt, 100, 10, 0, 100, owner, "health");
    owner->health = 30;
    b->update(0);
    // Drops the only strong reference left, as the bar's own does not count. The parent must be
    // gone at once, and reading it by name must then give null.
    owner.reset();
    EXPECT_TRUE(watch.expired());
    b->update(0);
    EXPECT_EQ(b->value, 30);
    EXPECT_TRUE(rt::Reflect::getProperty(Ref<rt::Object>(b), "parent").isNull());
}

TEST_F(NxBarTest, WithoutFixedPositionTheBarFollowsItsParent) {
    auto owner = make<BarOwner>();
    owner->set_x(40);
    owner->set_y(7);
    auto b = bar(std::nullopt, 100, 10, 0, 100, owner, "health");
    b->fixedPosition = false;
    b->update(0);
    EXPECT_EQ(b->x, 40) << "no offset: at the parent's position";
    EXPECT_EQ(b->y, 7);
    // The offset is added to the parent's position: 40 + 5 = 45 and 7 - 2 = 5.
    ASSERT_TRUE(
        rt::Reflect::setProperty(Ref<rt::Object>(b), "positionOffset", rt::Dynamic(make<NxPoint>(5, -2))));
    b->update(0);
    EXPECT_EQ(b->x, 45);
    EXPECT_EQ(b->y, 5);
}

// A callback that sets the range again (and with it the value) does not call itself again.
TEST_F(NxBarTest, ACallbackThatSetsTheRangeRunsOnce) {
    auto b = bar();
    b->set_value(50);
    int calls = 0;
    // The new value has to be stored before the callback runs. setRange then passes the same value
    // through the setter, which sees no change and does not call back, so the recursion ends
    // there.
    b->emptyCallback = [&] {
        ++calls;
        b->setRange(0, 100);
    };
    b->filledCallback = [&] {
        ++calls;
        b->setRange(0, 100);
    };
    b->set_value(0);
    b->set_value(100);
    EXPECT_EQ(calls, 2);
}

// A callback may destroy its bar while the update that called it is still running.
TEST_F(NxBarTest, ACallbackMayDestroyItsBar) {
    auto owner = make<BarOwner>();
    auto b = bar(std::nullopt, 100, 10, 0, 100, owner, "health");
    b->fixedPosition = false;
    b->set_value(50);
    // Captures a plain pointer because the bar owns this callback: a counted reference inside it
    // would make the bar keep itself alive.
    b->emptyCallback = [raw = b.get()] { raw->destroy(); };
    // The owner's health is 0, so this update takes the value from 50 to 0 and destroys the bar
    // partway through. With fixedPosition off, the same update also has the parent's position to
    // follow.
    b->update(0);
    EXPECT_EQ(b->_filledBarRect, nullptr);
    b->update(0);
    b->set_value(20); // after destroy: nothing to cut
    // The bar is already destroyed, so it is taken off the list before TearDown would destroy it
    // again.
    bars.clear();
}

// Or drop the last reference to it while the setter runs.
TEST_F(NxBarTest, ACallbackMayDropTheLastReferenceToItsBar) {
    // Built without bar(), whose list would hold a second reference and keep the object alive.
    auto b = make<NxBar>(0, 0, std::nullopt, 100, 10, nullptr, "", 0, 100);
    WeakRef<NxBar> watch = b;
    NxBar* raw = b.get();
    b->set_value(50);
    b->killOnEmpty = true;
    b->emptyCallback = [&] { b.reset(); };
    // Inside this call the callback releases the one counted reference, so the setter must keep
    // the bar alive until it returns. It must also let go then, or the weak reference below would
    // not have expired.
    raw->set_value(0);
    EXPECT_TRUE(watch.expired());
}

TEST_F(NxBarTest, FieldsAndPropertiesAreReachableByName) {
    auto b = bar();
    count(b);
    ASSERT_TRUE(rt::Reflect::setProperty(Ref<rt::Object>(b), "value", rt::Dynamic(100.0)));
    EXPECT_EQ(fills, 1) << "through the setter";
    EXPECT_EQ(rt::Reflect::getProperty(Ref<rt::Object>(b), "percent").toFloat(), 100);
    ASSERT_TRUE(rt::Reflect::setProperty(Ref<rt::Object>(b), "numDivisions", rt::Dynamic(Int(-1))));
    EXPECT_EQ(b->numDivisions, 100);
    // A whole number is accepted for the enumeration, with 3 standing for bottom to top. The
    // cleared horizontal flag shows that the write went through the setter and not just into the
    // field.
    ASSERT_TRUE(rt::Reflect::setProperty(Ref<rt::Object>(b), "fillDirection", rt::Dynamic(Int(3))));
    EXPECT_EQ(b->fillDirection, Dir::BOTTOM_TO_TOP);
    EXPECT_FALSE(b->_fillHorizontal);
    int byName = 0;
    // A dynamic function that takes an argument list is turned into the bar's callback and
    // replaces the one count() attached.
    ASSERT_TRUE(rt::Reflect::setProperty(Ref<rt::Object>(b), "emptyCallback",
                                         rt::Dynamic::function([&](const rt::Args&) {
                                             ++byName;
                                             return rt::Dynamic();
                                         })));
    b->set_value(0);
    EXPECT_EQ(byName, 1);
    for (const char* name :
         {"fixedPosition", "pxPerPercent", "killOnEmpty", "min", "max", "range", "pct", "parent",
          "parentVariable", "barWidth", "barHeight", "frontFrames", "_frontFrame", "_filledNxRect",
          "_filledBarRect", "_filledBarPoint", "_maxPercent"})
        EXPECT_TRUE(rt::Reflect::hasField(Ref<rt::Object>(b), name)) << name;
}

TEST_F(NxBarTest, OneColourAndGradientImagesAreSharedUnderTheirKeys) {
    auto first = bar();
    auto second = bar();
    auto keys = NxG::bitmap->keys();
    // Two bars were built but just two images exist, one empty and one filled, because size and
    // colour make up the whole key and the second bar finds both already cached.
    EXPECT_EQ(keys, (std::vector<std::string>{"empty: 100x10:0xFF005100", "filled: 100x10:0xFF00F400"}));
    EXPECT_EQ(first->graphic, second->graphic);
    EXPECT_EQ(first->frontFrames, second->frontFrames);
    EXPECT_EQ(first->frontFrames->parent, NxG::bitmap->getGraphic("filled: 100x10:0xFF00F400").get());

    auto bordered = make<NxBar>(0, 0, std::nullopt, 100, 10, nullptr, "", 0, 100, true);
    bars.push_back(bordered);
    EXPECT_TRUE(NxG::bitmap->hasGraphic("empty: 100x10:0xFF005100,border: 0xFFFFFFFF"));
    EXPECT_TRUE(NxG::bitmap->hasGraphic("filled: 100x10:0xFF00F400,border: 0xFFFFFFFF"));
    const auto& pixels = *bordered->graphic->bitmap;
    EXPECT_EQ(pixels.getPixel32(0, 0), 0xFFFFFFFFu);
    // One pixel in from the corner is already the bar's own colour, so the border is one pixel
    // thick.
    EXPECT_EQ(pixels.getPixel32(1, 1), 0xFF005100u);
    EXPECT_EQ(pixels.getPixel32(99, 9), 0xFFFFFFFFu);

    const std::vector<NxColor> bw = {NxColor(0xFF000000u), NxColor(0xFFFFFFFFu)};
    // The same colours for empty and filled give the same key, so both halves of the bar resolve
    // to a single cached image.
    first->createGradientBar(bw, bw);
    const std::string gradient = "Gradient:100x10,colors:[0xFF000000,0xFFFFFFFF,],chunkSize: 1,rotation: 180";
    ASSERT_TRUE(NxG::bitmap->hasGraphic(gradient));
    EXPECT_EQ(first->frontFrames->parent, first->graphic.get()) << "empty and filled share one image";
    second->createGradientBar(bw, bw);
    EXPECT_EQ(second->graphic, first->graphic);
    // Rotation 180 runs from the first colour at the right to the last at the left.
    EXPECT_LE(first->graphic->bitmap->getPixel32(99, 5) & 0xFF, 2u);
    EXPECT_GE(first->graphic->bitmap->getPixel32(0, 5) & 0xFF, 253u);
    first->createGradientBar(bw, bw, 2, 90, true, NxColor(0xFF112233u));
    EXPECT_TRUE(NxG::bitmap->hasGraphic(
        "Gradient:100x10,colors:[0xFF000000,0xFFFFFFFF,],chunkSize: 2,rotation: 90,border: 0xFF112233"));
}

TEST_F(NxBarTest, ImageBarsWithoutImagesAreBlackAndPureGreen) {
    auto b = bar();
    b->createImageBar();
    EXPECT_EQ(b->graphic->bitmap->getPixel32(50, 5), 0xFF000000u);
    EXPECT_EQ(b->frontFrames->parent->bitmap->getPixel32(50, 5), 0xFF00FF00u);
    // Each image falls back on its own: the first path loads, while the missing second one gives
    // pure green, which is not the 0xFF00F400 of a default bar.
    b->createImageBar(rt::Dynamic(kPic), rt::Dynamic("assets/images/missing.png"));
    EXPECT_EQ(b->graphic->width, 64) << "the empty image from the asset";
    EXPECT_EQ(b->frontFrames->parent->bitmap->getPixel32(50, 5), 0xFF00FF00u)
        << "a missing image: background";
}

TEST_F(NxBarTest, TheFilledPartIsCutPerDirection) {
    // Lengths come from the filled fraction and the start from the direction. Bottom to top at 37
    // leaves y = 100 - 37 = 63; inside out at 50 is centred at (100 - 50) / 2 = 25. Outside in
    // cuts what remains, 100 - 30 = 70, so that part shrinks as the value grows.
    struct Case {
        const char* what;
        Dir dir;
        Int w, h, divisions;
        Float lo, hi, value;
        Rect cut;
    } cases[] = {
        {"worked example", Dir::RIGHT_TO_LEFT, 100, 10, 100, 0, 2, 1, {50, 0, 50, 10}},
        {"left to right", Dir::LEFT_TO_RIGHT, 100, 10, 100, 0, 100, 37, {0, 0, 37, 10}},
        {"top to bottom", Dir::TOP_TO_BOTTOM, 10, 100, 100, 0, 100, 37, {0, 0, 10, 37}},
        {"bottom to top", Dir::BOTTOM_TO_TOP, 10, 100, 100, 0, 100, 37, {0, 63, 10, 37}},
        {"inside out", Dir::HORIZONTAL_INSIDE_OUT, 100, 10, 100, 0, 100, 50, {25, 0, 50, 10}},
        {"outside in", Dir::HORIZONTAL_OUTSIDE_IN, 100, 10, 100, 0, 100, 30, {0, 0, 70, 10}},
        {"vertical inside out", Dir::VERTICAL_INSIDE_OUT, 10, 100, 100, 0, 100, 20, {0, 40, 10, 20}},
        {"vertical outside in", Dir::VERTICAL_OUTSIDE_IN, 10, 100, 100, 0, 100, 30, {0, 0, 10, 70}},
        {"ten divisions snap down", Dir::LEFT_TO_RIGHT, 100, 10, 10, 0, 100, 57, {0, 0, 50, 10}},
        {"ten divisions at a step", Dir::LEFT_TO_RIGHT, 100, 10, 10, 0, 100, 60, {0, 0, 60, 10}},
        {"0.6-pixel steps round", Dir::LEFT_TO_RIGHT, 600, 10, 1000, 0, 100, 1.15, {0, 0, 7, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = bar(c.dir, c.w, c.h, c.lo, c.hi);
        // Set before the value, so the cut uses these steps. With 10 divisions of 10 pixels, 57
        // pixels hold 5 whole steps, so 50. With 1000 divisions over 600 pixels a step is 0.6:
        // 1.15 percent is 6.9 pixels, 11 whole steps, 6.6, rounded to 7.
        b->set_numDivisions(c.divisions);
        b->set_value(c.value);
        EXPECT_EQ(cut(b), c.cut);
        EXPECT_EQ(shown(b), c.cut) << "the frame keeps the part where it lies in the image";
    }
}

TEST_F(NxBarTest, AFilledLengthBelowOneDivisionShowsNothing) {
    auto b = bar(std::nullopt, 100, 10, 0, 2);
    // Four divisions of 100 pixels are 25 pixels each. A value of 0.2 of 2 fills 10 pixels, less
    // than one step, so nothing is shown although the percentage still reads 10.
    b->set_numDivisions(4);
    b->set_value(0.2);
    EXPECT_EQ(b->get_percent(), 10);
    EXPECT_EQ(shown(b), (Rect{0, 0, 0, 0}));
    auto c = camera(0, 0, 200, 100);
    b->set_cameras(only(c));
    b->draw();
    EXPECT_EQ(quadsOn(c), 1u) << "the empty image alone";
}

// Changing the direction leaves no coordinate of the old one behind.
TEST_F(NxBarTest, ANewDirectionCutsFromScratch) {
    auto b = bar(Dir::RIGHT_TO_LEFT);
    b->set_value(40);
    EXPECT_EQ(cut(b), (Rect{60, 0, 40, 10}));
    // The right-to-left cut left x at 60. Left to right has to put it back to 0, or the 30 pixels
    // would be taken from the middle of the image.
    b->set_fillDirection(Dir::LEFT_TO_RIGHT);
    b->set_value(30);
    EXPECT_EQ(cut(b), (Rect{0, 0, 30, 10}));
}

// A new filled image shows the part for the current value at once, not the whole image.
TEST_F(NxBarTest, ANewFilledImageIsCutAtOnce) {
    auto b = bar();
    b->set_value(25);
    b->createColoredFilledBar(NxColor(0xFFFF0000u));
    EXPECT_EQ(shown(b), (Rect{0, 0, 25, 10}));
    // Removing the filled image must clear the current frame too, and drawing has to cope with its
    // absence.
    b->set_frontFrames(nullptr);
    EXPECT_EQ(b->_frontFrame, nullptr);
    auto c = camera(0, 0, 200, 100);
    b->set_cameras(only(c));
    b->draw();
    EXPECT_EQ(quadsOn(c), 1u) << "no filled image: no filled part";
}

TEST_F(NxBarTest, EachCameraGetsTheEmptyImageThenTheFilledPart) {
    auto b = bar();
    b->set_x(10);
    b->set_y(20);
    auto left = camera(0, 0, 200, 100), right = camera(0, 0, 200, 100);
    auto list = only(left);
    list->push_back(right);
    b->set_cameras(list);
    struct Case {
        Float value, alpha;
        size_t quads; // per camera
    } cases[] = {{0, 1, 1}, {0.5, 1, 1}, {50, 1, 2}, {50, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        for (auto& cam : {left, right})
            cam->clearDrawStack();
        b->set_alpha(c.alpha);
        b->set_value(c.value);
        b->draw();
        for (auto& cam : {left, right})
            EXPECT_EQ(quadsOn(cam), c.quads);
    }
}

// Four bordered bars on one camera, rendered on the GL context: left to right at 30 %, right
// to left at 60 %, bottom to top at 45 % and horizontal inside out at 80 %, one gradient.
TEST_F(NxBarTest, FourDirectionsRenderAsTheirGoldenImage) {
    if (!glReady()) GTEST_SKIP() << "no GL 3.3 context: " << SDL_GetError();
    // The camera at the scale of a window the game fills exactly, whatever an earlier game left.
    struct KeepScaleMode {
        decltype(NxG::scaleMode) saved = NxG::scaleMode;
        ~KeepScaleMode() { NxG::scaleMode = saved; }
    } keepScaleMode;
    NxG::scaleMode = nullptr;
    auto stage = make<display::Stage>(160, 80, 0xff202020);
    auto view = camera(0, 0, 160, 80, 1);
    view->bgColor = NxColor(0xFF202020u);
    stage->addChild(view->flashSprite);
    struct Case {
        Dir dir;
        Float x, y;
        Int w, h;
        Float value;
    } cases[] = {{Dir::LEFT_TO_RIGHT, 4, 4, 100, 10, 30},
                 {Dir::RIGHT_TO_LEFT, 4, 20, 100, 10, 60},
                 {Dir::BOTTOM_TO_TOP, 120, 4, 12, 70, 45},
                 {Dir::HORIZONTAL_INSIDE_OUT, 4, 40, 100, 16, 80}};
    for (const Case& c : cases) {
        auto b = make<NxBar>(c.x, c.y, c.dir, c.w, c.h, nullptr, "", 0, 100, true);
        bars.push_back(b);
        b->set_cameras(only(view));
        if (c.dir == Dir::HORIZONTAL_INSIDE_OUT)
            b->createGradientBar({NxColor(0xFF000040u), NxColor(0xFF202080u)},
                                 {NxColor(0xFFFF0000u), NxColor(0xFFFFFF00u)}, 1, 180, true);
        b->set_value(c.value);
    }
    // The background has to be filled before the bars are drawn over it, and render must run
    // before the stage is read back. The stage's graphics are released once the shot has been
    // taken.
    view->clearDrawStack();
    view->fill(view->bgColor);
    for (auto& b : bars)
        b->draw();
    view->render();
    auto shot = stage->renderToBitmapData();
    stage->releaseGraphics();

    const std::string golden = std::string(TUVOLO_FIXTURES) + "/nexus/bars_four_directions.png";
    // With this variable set, the current render becomes the reference and is then compared with
    // itself, so on such a run the spot checks at the end are the ones that can still find a wrong
    // picture.
    if (std::getenv("TUVOLO_UPDATE_GOLDEN")) {
        const auto png = shot->encodePNG();
        std::ofstream(golden, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    ASSERT_TRUE(std::filesystem::exists(golden)) << "run with TUVOLO_UPDATE_GOLDEN=1 to create it";
    auto expected = display::BitmapData::fromPNGFile(golden);
    ASSERT_EQ(expected->width, shot->width);
    ASSERT_EQ(expected->height, shot->height);
    const int off = pixelsDiffering(*shot, *expected, 2);
    EXPECT_EQ(off, 0) << "differs from " << golden;

    // Spot checks that do not depend on the golden file: filled, empty, border.
    EXPECT_EQ(shot->getPixel32(10, 9), 0xFF00F400u) << "left to right: filled at the left";
    EXPECT_EQ(shot->getPixel32(90, 9), 0xFF005100u) << "left to right: empty at the right";
    EXPECT_EQ(shot->getPixel32(4, 4), 0xFFFFFFFFu) << "border";
    EXPECT_EQ(shot->getPixel32(100, 25), 0xFF00F400u) << "right to left: filled at the right";
    EXPECT_EQ(shot->getPixel32(126, 70), 0xFF00F400u) << "bottom to top: filled at the bottom";
    EXPECT_EQ(shot->getPixel32(126, 10), 0xFF005100u) << "bottom to top: empty at the top";
}
