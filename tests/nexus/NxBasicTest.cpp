/*
 * Pins down the flags, IDs and camera list of the basic game object. A recording subclass notes
 * each call of the alive and exists setters before passing it on, so the tests can check the order
 * of the changes as well as the final flags. The camera tests depend on a static default list,
 * which is swapped for a while and then put back.
 */
#include <gtest/gtest.h>

#include "nexus/NxBasic.h"
#include "nexus/NxCamera.h"

namespace {

// Records the order in which the flag setters run.
struct Recorder : NxBasic {
    std::vector<std::string> calls;
    Bool set_alive(Bool v) override {
        // The entry is written before the base setter runs, so the log shows the order in which
        // the calls began.
        calls.push_back(v ? "alive+" : "alive-");
        return NxBasic::set_alive(v);
    }
    Bool set_exists(Bool v) override {
        calls.push_back(v ? "exists+" : "exists-");
        return NxBasic::set_exists(v);
    }
};

} // namespace

TEST(NxBasic, ConsecutiveIds) {
    auto a = make<NxBasic>();
    auto b = make<NxBasic>();
    EXPECT_EQ(b->ID, a->ID + 1);
    // The static counter holds the next ID to hand out, one past the newest object.
    EXPECT_EQ(NxBasic::idEnumerator, b->ID + 1);
}

TEST(NxBasic, LifeCycleFlagTable) {
    struct Case {
        const char* name;
        void (*op)(NxBasic&);
        bool alive, exists;
        std::vector<std::string> calls;
    };
    // The revive row kills first, so its log starts with the two entries from kill. destroy clears
    // only exists, which is why alive stays true in that row.
    const Case cases[] = {
        {"kill", [](NxBasic& o) { o.kill(); }, false, false, {"alive-", "exists-"}},
        {"revive",
         [](NxBasic& o) { o.kill(), o.revive(); },
         true,
         true,
         {"alive-", "exists-", "alive+", "exists+"}},
        {"destroy", [](NxBasic& o) { o.destroy(); }, true, false, {"exists-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto o = make<Recorder>();
        // active starts as false here, so an operation that switched it back on would be caught
        // below.
        o->set_active(false);
        o->_cameras = rt::newArray<Ref<NxCamera>>();
        c.op(*o);
        EXPECT_EQ(o->alive, c.alive);
        EXPECT_EQ(o->exists, c.exists);
        EXPECT_FALSE(o->active);
        EXPECT_TRUE(o->visible);
        EXPECT_EQ(o->calls, c.calls);
    }
}

TEST(NxBasic, NullCamerasFollowTheDefaultList) {
    auto o = make<NxBasic>();
    auto own = rt::newArray<Ref<NxCamera>>();
    o->set_cameras(own);
    EXPECT_EQ(o->get_cameras(), own);
    o->destroy();
    // After destroy the object no longer answers with its own list and falls back to the default
    // one.
    EXPECT_EQ(o->get_cameras(), NxCamera::_defaultCameras);
    // The default list is shared by the whole process, so it is saved here and restored at the
    // end; otherwise later tests would see the empty replacement.
    auto saved = NxCamera::_defaultCameras;
    NxCamera::_defaultCameras = rt::newArray<Ref<NxCamera>>();
    EXPECT_EQ(o->get_cameras(), NxCamera::_defaultCameras);
    NxCamera::_defaultCameras = saved;
}

TEST(NxBasic, ReachableByName) {
    Ref<rt::Object> o = rt::Reflect::create("nexus.NxBasic");
    ASSERT_TRUE(o);
    rt::Reflect::callMethod(o, "kill");
    EXPECT_FALSE(rt::Reflect::getProperty(o, "alive").asBool());
    EXPECT_EQ(rt::Reflect::getProperty(o, "nexusType").asInt(), 0);
}
