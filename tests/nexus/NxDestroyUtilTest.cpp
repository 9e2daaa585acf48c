#include <gtest/gtest.h>

#include "nexus/util/NxDestroyUtil.h"
#include "nexus/util/NxPool.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Sprite.h"

namespace {

// Counts destroy and put separately, so a test can tell which of the two a helper called. When
// leaveOnDestroy is set, destroy also changes the array that may be being walked at that moment.
struct Counted : rt::Object, INxPooled {
    int destroyed = 0, puts = 0;
    ArrayRef<Ref<Counted>> leaveOnDestroy; // an array the object takes itself out of
    void destroy() override {
        ++destroyed;
        if (leaveOnDestroy) std::erase(*leaveOnDestroy, selfAs<Counted>());
    }
    void put() override { ++puts; }
};

// Exposes its size as plain fields, while GetterBitmap below uses methods; the helper has to
// accept both forms.
struct FieldBitmap {
    Int width = 64, height = 32;
    int disposed = 0;
    void dispose() { ++disposed; }
};

struct GetterBitmap {
    int disposed = 0;
    Int width() const { return 64; }
    Int height() const { return 32; }
    void dispose() { ++disposed; }
};

// Offers only contains and removeChild, the two calls that the helper needs from a parent.
struct Container {
    std::vector<int*> children;
    bool contains(int* c) const { return std::find(children.begin(), children.end(), c) != children.end(); }
    void removeChild(int* c) { std::erase(children, c); }
};

} // namespace

TEST(NxDestroyUtil, DestroyAndPutReturnNull) {
    auto a = make<Counted>();
    Ref<Counted> field = a;
    field = NxDestroyUtil::destroy(field);
    EXPECT_EQ(field, nullptr);
    EXPECT_EQ(a->destroyed, 1);

    Counted* raw = a.get();
    EXPECT_EQ(NxDestroyUtil::put(raw), nullptr);
    EXPECT_EQ(a->puts, 1);
    EXPECT_EQ(NxDestroyUtil::destroy(Ref<Counted>()), nullptr);
    EXPECT_EQ(NxDestroyUtil::put(static_cast<Counted*>(nullptr)), nullptr);
}

TEST(NxDestroyUtil, ArraysSkipNullsAndAreLeftEmpty) {
    auto a = make<Counted>(), b = make<Counted>();
    auto array = rt::newArray<Ref<Counted>>({a, nullptr, b});
    // A second handle to the same array shows that the array itself is emptied, not just that null
    // is returned.
    auto otherHolder = array;
    EXPECT_EQ(NxDestroyUtil::destroyArray(array), nullptr);
    EXPECT_EQ(a->destroyed, 1);
    EXPECT_EQ(b->destroyed, 1);
    EXPECT_TRUE(otherHolder->empty());

    // The pooled array holds raw pointers, so a and b must stay alive through the handles above.
    auto pooled = rt::newArray<Counted*>({a.get(), nullptr, b.get()});
    EXPECT_EQ(NxDestroyUtil::putArray(pooled), nullptr);
    EXPECT_EQ(a->puts + b->puts, 2);
    EXPECT_TRUE(pooled->empty());

    EXPECT_EQ(NxDestroyUtil::destroyArray(ArrayRef<Ref<Counted>>()), nullptr);
}

// Elements whose destroy removes them from the array being walked: the walk re-reads the
// length and never touches an element after it is freed.
TEST(NxDestroyUtil, ArrayShrinkingWhileWalked) {
    auto array = rt::newArray<Ref<Counted>>();
    std::vector<WeakRef<Counted>> watch;
    for (int i = 0; i < 4; ++i) {
        auto c = make<Counted>();
        // The array holds the object and the object holds the array. This cycle is broken only
        // when the object leaves the array.
        c->leaveOnDestroy = array;
        array->push_back(c);
        // The watch list is weak and c goes out of scope after each pass, so the array is left as
        // the only owner of the objects.
        watch.push_back(c);
    }
    NxDestroyUtil::destroyArray(array);
    EXPECT_TRUE(array->empty());
    for (auto& w : watch)
        EXPECT_TRUE(w.expired()); // all released once the array let go
}

TEST(NxDestroyUtil, DisposeIfNotEqualKeepsOnlyTheExactSize) {
    auto bitmap = std::make_shared<FieldBitmap>();
    EXPECT_EQ(NxDestroyUtil::disposeIfNotEqual(bitmap, 64, 32), bitmap);
    EXPECT_EQ(bitmap->disposed, 0);
    EXPECT_EQ(NxDestroyUtil::disposeIfNotEqual(bitmap, 64, 33), nullptr);
    EXPECT_EQ(bitmap->disposed, 1);
    // The wanted size is compared without rounding: 64.5 does not match a width of 64.
    EXPECT_EQ(NxDestroyUtil::disposeIfNotEqual(bitmap, 64.5, 32), nullptr);

    auto viaGetters = std::make_shared<GetterBitmap>();
    EXPECT_EQ(NxDestroyUtil::disposeIfNotEqual(viaGetters, 64, 32), viaGetters);
    EXPECT_EQ(NxDestroyUtil::dispose(viaGetters), nullptr);
    EXPECT_EQ(viaGetters->disposed, 1);
    EXPECT_EQ(NxDestroyUtil::disposeIfNotEqual(std::shared_ptr<FieldBitmap>(), 0, 0), nullptr);
}

TEST(NxDestroyUtil, RemoveChildOnlyWhenContained) {
    int inside = 0, outside = 0;
    auto parent = std::make_shared<Container>();
    parent->children = {&inside};
    // A child that is not contained is left alone, yet the result is still null, so null does not
    // tell whether a removal took place.
    EXPECT_EQ(NxDestroyUtil::removeChild(parent, &outside), nullptr);
    EXPECT_EQ(parent->children.size(), 1u);
    NxDestroyUtil::removeChild(std::shared_ptr<Container>(), &inside);
    NxDestroyUtil::removeChild(parent, static_cast<int*>(nullptr));
    EXPECT_EQ(parent->children.size(), 1u);
    NxDestroyUtil::removeChild(parent, &inside);
    EXPECT_TRUE(parent->children.empty());
}

// ---- with the display framework's own types ----

TEST(NxDestroyUtil, DisposesRealBitmaps) {
    auto bitmap = make<display::BitmapData>(64, 32);
    Ref<display::BitmapData> cached = bitmap;
    cached = NxDestroyUtil::disposeIfNotEqual(cached, 64, 32);
    EXPECT_EQ(cached, bitmap);
    EXPECT_FALSE(bitmap->disposed());
    cached = NxDestroyUtil::disposeIfNotEqual(cached, 64, 33);
    EXPECT_EQ(cached, nullptr);
    EXPECT_TRUE(bitmap->disposed());

    auto other = make<display::BitmapData>(4, 4);
    EXPECT_EQ(NxDestroyUtil::dispose(other), nullptr);
    EXPECT_TRUE(other->disposed());
    EXPECT_EQ(NxDestroyUtil::dispose(Ref<display::BitmapData>()), nullptr);
}

// The container's contains() also answers true for itself and for deeper descendants, which
// its removeChild refuses with an error; those are left alone.
TEST(NxDestroyUtil, RemovesOnlyDirectChildrenOfRealContainers) {
    auto parent = make<display::Sprite>();
    auto child = make<display::Sprite>();
    auto grandchild = make<display::Sprite>();
    auto stranger = make<display::Sprite>();
    parent->addChild(child);
    child->addChild(grandchild);

    // Three cases must leave the parent's single child in place: a sprite from elsewhere, a
    // grandchild, and the parent itself. The null parent after them must be accepted too.
    EXPECT_EQ(NxDestroyUtil::removeChild(parent, stranger), nullptr);
    EXPECT_NO_THROW(NxDestroyUtil::removeChild(parent, grandchild));
    EXPECT_EQ(grandchild->get_parent(), child);
    EXPECT_NO_THROW(NxDestroyUtil::removeChild(parent, parent));
    NxDestroyUtil::removeChild(Ref<display::Sprite>(), child);
    EXPECT_EQ(parent->get_numChildren(), 1);

    Ref<display::Sprite> field = child;
    // The returned null clears the field, while child still keeps the sprite alive for the parent
    // check below.
    field = NxDestroyUtil::removeChild(parent, field);
    EXPECT_EQ(field, nullptr);
    EXPECT_EQ(parent->get_numChildren(), 0);
    EXPECT_EQ(child->get_parent(), nullptr);
}
