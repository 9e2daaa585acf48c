/*
 * Checks how objects are built and reached by name. make and Reflect::create both run construct,
 * whose virtual call must already reach the subclass; each set_x adds a line to log, which shows
 * the setters that ran and their order. The second test uses the same log to tell a property write
 * from a raw field write.
 */
#include <gtest/gtest.h>

#include "runtime/Error.h"
#include "runtime/Reflect.h"

namespace {

struct Base : rt::Object {
    RT_CLASS(Base)
    Int x = 0;
    std::vector<std::string> log;
    void construct(Int startX) {
        set_x(startX); // virtual: must reach the subclass override
    }
    virtual Int set_x(Int value) {
        log.push_back("Base.set_x");
        return x = value;
    }
    Int twice(Int v) { return v * 2; }
};

struct Derived : Base {
    RT_CLASS(Derived)
    WeakRef<Derived> selfSeen;
    void construct() {
        Base::construct(7);
        // Works because construct runs when a reference already holds the object; the weak one
        // must lock to what make returns.
        selfSeen = selfAs<Derived>();
    }
    Int set_x(Int value) override {
        log.push_back("Derived.set_x");
        return Base::set_x(value);
    }
};

} // namespace

RT_REFLECT(Base, "test.Base", rt::Object) {
    r.property("x", &Base::x, &Base::set_x);
    r.method("twice", &Base::twice);
}

RT_REFLECT(Derived, "test.Derived", Base) {
    r.factory();
}

TEST(ObjectModel, ConstructRunsOnCompleteObject) {
    auto d = make<Derived>();
    EXPECT_EQ(d->x, 7);
    EXPECT_EQ(d->log, (std::vector<std::string>{"Derived.set_x", "Base.set_x"}));
    EXPECT_EQ(d->selfSeen.lock(), d);
}

TEST(ObjectModel, ReflectedPropertyWriteRunsSetterRawWriteDoesNot) {
    Ref<rt::Object> obj = rt::Reflect::create("test.Derived");
    ASSERT_NE(obj, nullptr);
    auto d = rt::cast<Derived>(obj);
    // Construction has logged two entries already; clearing them leaves only those of the writes
    // below.
    d->log.clear();
    EXPECT_TRUE(rt::Reflect::setProperty(obj, "x", rt::Dynamic(3)));
    EXPECT_EQ(d->x, 3);
    EXPECT_EQ(d->log.size(), 2u);
    // Stores x without set_x, so log stays at two entries.
    EXPECT_TRUE(rt::Reflect::setField(obj, "x", rt::Dynamic(9)));
    EXPECT_EQ(d->x, 9);
    EXPECT_EQ(d->log.size(), 2u);
    EXPECT_EQ(rt::Reflect::getProperty(obj, "x").asInt(), 9);
    EXPECT_EQ(rt::Reflect::callMethod(obj, "twice", {rt::Dynamic(21)}).asInt(), 42);
    EXPECT_TRUE(rt::Reflect::getProperty(obj, "missing").isNull());
    EXPECT_FALSE(rt::Reflect::setProperty(obj, "missing", rt::Dynamic(1)));
    EXPECT_THROW(rt::Reflect::callMethod(obj, "missing"), rt::Error);
    EXPECT_EQ(obj->toString(), "[object test.Derived]");
}
