/*
 * Drives a group container through adding, removing, replacing, recycling, iterating, updating and
 * drawing, then compares its slot array, length and members' flags with the expected state. Two
 * facts run through the cases: a removed member leaves a null slot unless a splice is asked for,
 * and length counts such empty slots too. Probe members record the calls that reach them, so a
 * test can tell whether a call arrived, how often and in what order. The later cases change the
 * members array behind the group's back, by reflection or through a shared reference, and drop
 * members in the middle of a pass. The last one counts slot look-ups to hold the cost of adding
 * down in a large group.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "nexus/NxObject.h"
#include "nexus/group/NxTypedGroup.h"

namespace {

// Records the frame calls it receives.
struct GroupProbe : NxBasic {
    // Not owned: the vector has to outlive the frame calls made on the probe. Null turns recording
    // off.
    std::vector<std::string>* log = nullptr;
    std::string name;
    // A count rather than a flag, so that a second destroy of the same member would show as 2.
    int destroyed = 0;
    void update(Float) override {
        if (log) log->push_back("update " + name);
    }
    void draw() override {
        if (log) log->push_back("draw " + name);
    }
    // Counts the call, then still runs the base teardown, so the probe ends up in the state of an
    // ordinary destroyed member.
    void destroy() override {
        ++destroyed;
        NxBasic::destroy();
    }
};

// Returns the concrete type so that a test can read destroyed directly; the group itself holds it
// as an NxBasic.
Ref<GroupProbe> probe(std::vector<std::string>* log = nullptr, std::string name = "") {
    auto p = make<GroupProbe>();
    p->log = log;
    p->name = std::move(name);
    return p;
}

} // namespace

// Walks two slots through add, duplicate add, removal and refill. Since c lands in the emptied
// slot 0, length is 2 both before and after it.
TEST(NxTypedGroup, AddFillsTheFirstEmptySlotAndRefusesDuplicates) {
    auto group = make<NxGroup>();
    EXPECT_EQ(group->nexusType, NxType::GROUP);
    auto a = probe(), b = probe(), c = probe();
    int added = 0;
    // The test puts the signal in place itself before the first add, so that both real additions
    // are counted.
    group->_memberAdded = make<NxSignal1<Ref<NxBasic>>>();
    group->_memberAdded->add([&added](Ref<NxBasic>) { ++added; });
    group->add(a);
    group->add(b);
    // A duplicate gives back the member just as a successful add does, so only the unchanged
    // length and signal count show that nothing was stored.
    EXPECT_EQ(group->add(a), a);
    EXPECT_EQ(group->length, 2);
    EXPECT_EQ(added, 2);
    // Comes after the length check on purpose: the group has two filled slots here, and a null
    // argument yields null.
    EXPECT_EQ(group->add(nullptr), nullptr);

    EXPECT_EQ(group->remove(a), a); // without splice: the slot empties, length stays
    EXPECT_EQ((*group->members)[0], nullptr);
    EXPECT_EQ(group->length, 2);
    EXPECT_EQ(group->getFirstNull(), 0);
    group->add(c);
    EXPECT_EQ((*group->members)[0], c);
    EXPECT_EQ(group->length, 2);
    EXPECT_EQ(group->remove(a), nullptr); // no longer a member
}

// Removing slot 0 of {a, b, c} with splice moves b to 0 and c to 1, and length falls from 3 to 2,
// unlike plain removal, which keeps it.
TEST(NxTypedGroup, RemoveWithSpliceShiftsLaterMembers) {
    auto group = make<NxGroup>();
    auto a = probe(), b = probe(), c = probe();
    for (auto& m : {a, b, c})
        group->add(m);
    // Filled in by the signal handler, which proves that the signal carries the removed member
    // itself.
    Ref<NxBasic> removed;
    group->_memberRemoved = make<NxSignal1<Ref<NxBasic>>>();
    group->_memberRemoved->add([&removed](Ref<NxBasic> m) { removed = m; });
    group->remove(a, true);
    EXPECT_EQ(removed, a);
    EXPECT_EQ(group->length, 2);
    EXPECT_EQ((*group->members)[0], b);
    EXPECT_EQ((*group->members)[1], c);
    EXPECT_TRUE(a->exists); // let go, not killed
    EXPECT_EQ(a->destroyed, 0);
}

TEST(NxTypedGroup, ReplaceKeepsTheSlot) {
    auto group = make<NxGroup>();
    auto a = probe(), b = probe(), c = probe();
    group->add(a);
    group->add(b);
    // The return value is the new member, not the one that was displaced.
    EXPECT_EQ(group->replace(a, c), c);
    EXPECT_EQ((*group->members)[0], c);
    EXPECT_EQ(group->length, 2);
    // With a gone there is no slot to take over, so the answer is null and b is not given a second
    // slot.
    EXPECT_EQ(group->replace(a, b), nullptr); // a is no longer a member
}

// With a maximum of 2, the third add still returns its argument. A caller can't learn from the
// return value that the member was turned away; length and the array size tell it.
TEST(NxTypedGroup, FullGroupRefusesSilently) {
    auto group = make<NxGroup>(2);
    auto a = probe(), b = probe(), c = probe();
    group->add(a);
    group->add(b);
    EXPECT_EQ(group->add(c), c);
    EXPECT_EQ(group->length, 2);
    EXPECT_EQ(group->members->size(), 2u);
}

// A group with a maximum size recycles in two phases. While it has room, recycle calls the
// factory; once full, it hands out its slots in turn and makes nothing new.
TEST(NxTypedGroup, RecycleRingHandsOutSlotsInOrder) {
    auto group = make<NxGroup>(3);
    std::vector<Ref<GroupProbe>> made;
    auto factory = [&made]() -> Ref<NxBasic> {
        made.push_back(probe());
        return made.back();
    };
    // Three calls on a group of at most 3 each find room, so the factory runs three times and
    // fills slots 0, 1 and 2.
    for (int i = 0; i < 3; ++i)
        group->recycle(nullptr, factory);
    ASSERT_EQ(made.size(), 3u);
    // Killed so that the alive and exists checks below can only pass if recycle revived the
    // member.
    for (auto& m : made)
        m->kill();
    // The fourth call wraps round to slot 0, whose member was already revived by the first call: a
    // full ring reuses by position, not by looking for a dead member.
    const int expected[] = {0, 1, 2, 0};
    for (int index : expected) {
        auto got = group->recycle(nullptr, factory);
        EXPECT_EQ(got, made[static_cast<size_t>(index)]);
        EXPECT_TRUE(got->alive && got->exists);
    }
    // Still three, so none of the four ring calls went to the factory.
    EXPECT_EQ(made.size(), 3u);
}

// Plain removal empties slot 0 but leaves length at the maximum of 2, so recycling stays in ring
// mode. The first call passes over slot 0 to reach b, and the second wraps past it to b again.
TEST(NxTypedGroup, RecycleRingPassesOverAnEmptySlot) {
    auto group = make<NxGroup>(2);
    auto a = probe(), b = probe();
    group->add(a);
    group->add(b);
    group->remove(a);
    EXPECT_EQ(group->recycle(), b);
    EXPECT_EQ(group->recycle(), b);
}

// Without a maximum size, recycle searches for a member that doesn't exist at the moment and fits
// the class, and makes a new one when there is none.
TEST(NxTypedGroup, RecycleRevivesADeadMemberOfTheClass) {
    auto group = make<NxGroup>();
    auto basic = make<NxBasic>();
    auto object = make<NxObject>();
    group->add(basic);
    group->add(object);
    basic->kill();
    object->kill();

    // The dead basic sits in the earlier slot but is not an NxObject, so the search has to go past
    // it.
    EXPECT_EQ(group->recycle(&NxObject::staticClass()), object);
    EXPECT_TRUE(object->exists);
    // Both members are dead again for the forced search that follows.
    object->kill();
    // With force, a subclass is not taken for its base class.
    EXPECT_EQ(group->recycle(&NxBasic::staticClass(), nullptr, true), basic);
    EXPECT_TRUE(basic->alive);

    // From here no member is available, so the next calls have to create one.
    object->revive();
    // None available: the factory is preferred over the class, and the result is appended.
    auto fresh = probe();
    // The probe is not an NxObject, yet it is accepted: the class narrows the search but does not
    // check what the factory returns.
    auto got = group->recycle(&NxObject::staticClass(), [&fresh]() -> Ref<NxBasic> { return fresh; });
    EXPECT_EQ(got, fresh);
    EXPECT_EQ(group->length, 3);
    // The members so far are all in use, so the class itself is instantiated and lands in a fourth
    // slot.
    auto byClass = group->recycle(&NxObject::staticClass());
    EXPECT_TRUE(std::dynamic_pointer_cast<NxObject>(byClass));
    EXPECT_EQ(group->length, 4);
    EXPECT_EQ(group->recycle(), nullptr); // nothing to make it from
}

// Starts with four slots, the last one emptied. A maximum of -2 is taken as 2, so slots 2 and 3
// go: the member in slot 2 is destroyed once, and the empty slot 3 has to be skipped rather than
// followed as a null.
TEST(NxTypedGroup, LoweringMaxSizeDestroysTheMembersCutOff) {
    auto group = make<NxGroup>();
    std::vector<Ref<GroupProbe>> all;
    for (int i = 0; i < 4; ++i)
        all.push_back(probe()), group->add(all.back());
    group->remove(all[3]);
    EXPECT_EQ(group->set_maxSize(-2), 2);
    EXPECT_EQ(group->length, 2);
    EXPECT_EQ(group->members->size(), 2u);
    EXPECT_EQ(all[0]->destroyed, 0);
    EXPECT_EQ(all[2]->destroyed, 1);
    EXPECT_EQ(all[3]->destroyed, 0); // no longer a member
    // The constructor takes the absolute value as well, as the setter does.
    EXPECT_EQ(make<NxGroup>(-5)->maxSize, 5);
}

TEST(NxTypedGroup, FrameCallsFollowTheFlags) {
    struct Case {
        bool exists, active, visible;
        bool updated, drawn;
    };
    // An update needs exists and active; a draw needs exists and visible. The second and third
    // rows show that active and visible don't affect each other's call, and the last that exists
    // overrides both.
    const Case cases[] = {
        {true, true, true, true, true},
        {true, true, false, true, false},
        {true, false, true, false, true},
        {false, true, true, false, false},
    };
    for (const auto& c : cases) {
        // A fresh log for each row, declared before the probe that points at it so that it
        // outlives it.
        std::vector<std::string> log;
        auto group = make<NxGroup>();
        auto p = probe(&log, "p");
        p->exists = c.exists;
        p->active = c.active;
        p->visible = c.visible;
        group->add(p);
        group->update(0.1);
        group->draw();
        // Compares exact counts, so a member called twice in one pass fails as well as one that
        // was missed.
        EXPECT_EQ(std::count(log.begin(), log.end(), "update p"), c.updated ? 1 : 0);
        EXPECT_EQ(std::count(log.begin(), log.end(), "draw p"), c.drawn ? 1 : 0);
    }
}

// The spy and the outer group are given no cameras, so whatever the spy sees while drawing has to
// come from the inner group that holds it.
TEST(NxTypedGroup, DrawInstallsTheGroupCamerasForItsMembers) {
    struct CameraSpy : NxBasic {
        // What get_cameras() answers in the middle of the draw, kept because the group's setting
        // applies only during its own pass.
        ArrayRef<Ref<NxCamera>> seen;
        void draw() override { seen = get_cameras(); }
    };
    auto outer = make<NxGroup>();
    auto inner = make<NxGroup>();
    auto spy = make<CameraSpy>();
    auto ownCameras = rt::newArray<Ref<NxCamera>>({make<NxCamera>()});
    inner->set_cameras(ownCameras);
    inner->add(spy);
    outer->add(inner);
    // Taken before the draw so that the last check can show the shared default list was put back;
    // otherwise later drawing would go to the inner group's cameras.
    auto defaults = NxCamera::_defaultCameras;
    outer->draw();
    EXPECT_EQ(spy->seen, ownCameras);
    EXPECT_EQ(NxCamera::_defaultCameras, defaults);
}

TEST(NxTypedGroup, ForEachRecursesIntoSubGroupsFirst) {
    std::vector<std::string> log;
    auto outer = make<NxGroup>();
    auto inner = make<NxGroup>();
    auto a = probe(nullptr, "a"), b = probe(nullptr, "b"), dead = probe(nullptr, "dead");
    inner->add(b);
    outer->add(a);
    outer->add(inner);
    outer->add(dead);
    dead->kill();
    // The inner group is not a GroupProbe, so the cast gives null and it is logged as "group".
    auto name = [](const Ref<NxBasic>& m) {
        auto p = std::dynamic_pointer_cast<GroupProbe>(m);
        return p ? p->name : std::string("group");
    };
    // With recursion on, b is visited before the sub-group that holds it. The killed member is
    // included too, as this walk does not look at the flags.
    outer->forEach([&](const Ref<NxBasic>& m) { log.push_back(name(m)); }, true);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "group", "dead"}));
    log.clear();
    // Recursion is off unless asked for, so the inner group is visited but its b is not; the
    // killed member is left out.
    outer->forEachAlive([&](const Ref<NxBasic>& m) { log.push_back(name(m)); });
    EXPECT_EQ(log, (std::vector<std::string>{"a", "group"}));

    // Members added by the callback are seen by the same walk.
    int calls = 0;
    // The walk starts with three members. The first call appends a fourth, as there is no empty
    // slot, and the walk reads on to it, giving 4 calls. A callback that adds on every call would
    // therefore not end.
    outer->forEach([&](const Ref<NxBasic>&) {
        if (++calls == 1) outer->add(probe());
    });
    EXPECT_EQ(calls, 4);
}

// Kill and revive pass down to the members, and destroy reaches each once and drops the array. The
// calls after that have to cope with a null members array.
TEST(NxTypedGroup, KillReviveAndDestroyReachTheMembers) {
    auto group = make<NxGroup>();
    auto a = probe(), b = probe();
    group->add(a);
    group->add(b);
    group->kill();
    EXPECT_FALSE(a->exists);
    EXPECT_FALSE(group->alive);
    group->revive();
    EXPECT_TRUE(b->alive);
    // The test's own references keep a and b readable after the group has let them go.
    group->destroy();
    EXPECT_EQ(a->destroyed, 1);
    EXPECT_EQ(group->members, nullptr);
    EXPECT_EQ(group->remove(a), nullptr);
    EXPECT_EQ(group->add(b), b); // refused, not a crash
    EXPECT_EQ(group->members, nullptr);
}

// The iterator fixes its end when it is built but reads the slots as it goes. It starts with {a,
// null, c} and end 3, so a probe added later into slot 1 is seen and one appended at slot 3 is
// not.
TEST(NxTypedGroup, IteratorStopsAtTheLengthItStartedWith) {
    auto group = make<NxGroup>();
    auto a = probe(), b = probe(), c = probe();
    group->add(a);
    group->add(b);
    group->add(c);
    group->remove(b);
    // The filter rejects c, the last slot in range, so hasNext() has to look ahead: if it only
    // compared positions, a null would end up in seen.
    NxTypedGroupIterator<NxBasic> it(group->members, [&c](const Ref<NxBasic>& m) { return m != c; });
    auto intoEmptySlot = group->add(probe());
    group->add(probe()); // appended beyond the length the iterator started with
    std::vector<Ref<NxBasic>> seen;
    while (it.hasNext())
        seen.push_back(it.next());
    EXPECT_EQ(seen, (std::vector<Ref<NxBasic>>{a, intoEmptySlot}));
    EXPECT_EQ(it.next(), nullptr);
}

TEST(NxTypedGroup, TypedGroupAndReflection) {
    auto objects = make<NxTypedGroup<NxObject>>();
    // A group typed on NxObject returns that type from add, so x can be read without a cast.
    auto o = objects->add(make<NxObject>(1, 2));
    EXPECT_EQ(o->x, 1);
    Ref<rt::Object> g = rt::Reflect::create("nexus.group.NxGroup");
    ASSERT_TRUE(g);
    // Writing by name goes through the setter, not straight to the field: -3 is stored as 3.
    rt::Reflect::setProperty(g, "maxSize", rt::Dynamic(-3));
    EXPECT_EQ(rt::Reflect::getProperty(g, "maxSize").asInt(), 3);
}

TEST(NxTypedGroup, RecycleAndIterationByName) {
    auto group = make<NxGroup>();
    Ref<rt::Object> byName = group;
    auto dead = group->add(make<NxObject>());
    dead->kill();
    // revive left out: revived, as recycle() does
    EXPECT_EQ(rt::Reflect::callMethod(byName, "recycle", {rt::Dynamic("nexus.NxObject")}).as<NxBasic>(),
              dead);
    EXPECT_TRUE(dead->exists);

    auto fresh = make<NxObject>();
    rt::Dynamic factory = rt::Dynamic::function([&fresh](const rt::Args&) { return rt::Dynamic(fresh); });
    // A null class means any member would do, but the only one was just revived, so the factory is
    // called and length becomes 2.
    EXPECT_EQ(rt::Reflect::callMethod(byName, "recycle", {rt::Dynamic(), factory}).as<NxBasic>(), fresh);
    EXPECT_EQ(group->length, 2);

    dead->kill();
    // Only finds the member and does not revive it, which is why the walk over living members
    // below counts just one.
    EXPECT_EQ(rt::Reflect::callMethod(byName, "getFirstAvailable").as<NxBasic>(), dead);
    int seen = 0;
    rt::Dynamic count = rt::Dynamic::function([&seen](const rt::Args&) {
        ++seen;
        return rt::Dynamic();
    });
    rt::Reflect::callMethod(byName, "forEachAlive", {count});
    EXPECT_EQ(seen, 1);
    // The counter is not reset: one call from the living members plus two from this walk, which
    // includes the dead one, makes 3.
    rt::Reflect::callMethod(byName, "forEach", {count});
    EXPECT_EQ(seen, 3);
}

TEST(NxTypedGroup, NullArgumentsAreRefused) {
    struct Case {
        const char* name;
        // True when the operation gave its neutral answer (null, false).
        std::function<bool(NxGroup&)> run;
    };
    // Each entry runs on its own group laid out as {a, null, b}. The empty slot is the point: a
    // plain search for null would match it, and replace would then put its probe there.
    const Case cases[] = {
        {"add", [](NxGroup& g) { return g.add(nullptr) == nullptr; }},
        // Null is never a member, though the group has an empty slot.
        {"remove", [](NxGroup& g) { return g.remove(nullptr) == nullptr; }},
        {"remove with splice", [](NxGroup& g) { return g.remove(nullptr, true) == nullptr; }},
        {"replace", [](NxGroup& g) { return g.replace(nullptr, probe()) == nullptr; }},
        {"resolveGroup", [](NxGroup&) { return NxTypedGroupBase::resolveGroup(nullptr) == nullptr; }},
        {"overlaps without a group",
         [](NxGroup&) {
             // The callback would answer true for anything, so a false result can only come from
             // the missing group.
             return !NxTypedGroupBase::overlaps(
                 [](Ref<NxBasic>, Float, Float, Bool, Ref<NxCamera>) { return true; }, nullptr, 0, 0, false,
                 nullptr);
         }},
        {"overlaps without a callback",
         [](NxGroup& g) { return !NxTypedGroupBase::overlaps(nullptr, &g, 0, 0, false, nullptr); }},
        {"iterator over no array",
         [](NxGroup&) {
             NxTypedGroupIterator<NxBasic> it(nullptr);
             return !it.hasNext() && it.next() == nullptr;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto group = make<NxGroup>();
        auto a = probe(), b = probe(), gone = probe();
        group->add(a);
        group->add(gone);
        group->add(b);
        group->remove(gone); // leaves an empty slot in the middle
        // One counter serves both signals. They are attached after the setup, so its adds and its
        // removal are not counted and any signal comes from the operation under test.
        int signals = 0;
        group->_memberAdded = make<NxSignal1<Ref<NxBasic>>>();
        group->_memberAdded->add([&signals](Ref<NxBasic>) { ++signals; });
        group->_memberRemoved = make<NxSignal1<Ref<NxBasic>>>();
        group->_memberRemoved->add([&signals](Ref<NxBasic>) { ++signals; });

        EXPECT_TRUE(c.run(*group));
        EXPECT_EQ(signals, 0);
        EXPECT_EQ(group->length, 3);
        ASSERT_EQ(group->members->size(), 3u);
        EXPECT_EQ((*group->members)[0], a);
        EXPECT_EQ((*group->members)[1], nullptr);
        EXPECT_EQ((*group->members)[2], b);
    }
}

// Another holder of the shared members array (or code by name) may shorten it under the group.
// Every operation keeps length within the array, and add never loses the member it adds.
TEST(NxTypedGroup, LengthNeverPassesTheMembersArray) {
    using Op = std::function<void(const Ref<NxGroup>&)>;
    // Each operation starts from a length of 3 over an array cut to one element, and may act on it
    // in any way as long as length ends up within the array.
    struct Case {
        const char* name;
        Op op;
    };
    const Case cases[] = {
        {"add alone", [](const Ref<NxGroup>& g) { g->add(make<NxBasic>()); }},
        {"remove", [](const Ref<NxGroup>& g) { g->remove((*g->members)[0]); }},
        {"remove splice", [](const Ref<NxGroup>& g) { g->remove((*g->members)[0], true); }},
        {"recycle", [](const Ref<NxGroup>& g) { g->recycle(nullptr, [] { return make<NxBasic>(); }); }},
        {"lower maxSize", [](const Ref<NxGroup>& g) { g->set_maxSize(2); }},
        {"update", [](const Ref<NxGroup>& g) { g->update(0.1); }},
        {"kill and revive",
         [](const Ref<NxGroup>& g) {
             g->kill();
             g->revive();
         }},
        {"forEach", [](const Ref<NxGroup>& g) { g->forEach([](const Ref<NxBasic>&) {}); }},
        {"members by name",
         [](const Ref<NxGroup>& g) {
             rt::Reflect::setProperty(Ref<rt::Object>(g), "members",
                                      rt::Dynamic::array({rt::Dynamic(make<NxBasic>())}));
         }},
        {"members by name from another group",
         [](const Ref<NxGroup>& g) {
             auto other = make<NxGroup>();
             other->add(make<NxBasic>());
             rt::Reflect::setProperty(Ref<rt::Object>(g), "members",
                                      rt::Reflect::getProperty(Ref<rt::Object>(other), "members"));
         }},
        {"length by name",
         [](const Ref<NxGroup>& g) { rt::Reflect::setField(Ref<rt::Object>(g), "length", 100); }},
        {"negative length by name",
         [](const Ref<NxGroup>& g) { rt::Reflect::setProperty(Ref<rt::Object>(g), "length", -4); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto group = make<NxGroup>();
        for (int i = 0; i < 3; ++i)
            group->add(make<NxBasic>());
        // A second reference to the same array, not a copy, so resizing it changes what the group
        // sees.
        ArrayRef<Ref<NxBasic>> sharedMembers = group->members;
        sharedMembers->resize(1); // capacity stays: a write past the size would go unnoticed
        c.op(group);
        ASSERT_TRUE(group->members);
        EXPECT_GE(group->length, 0);
        EXPECT_LE(static_cast<size_t>(group->length), group->members->size());

        // A second add after the operation shows that the group is still usable and that length
        // and array agree again.
        auto added = make<NxBasic>();
        group->add(added);
        EXPECT_LE(static_cast<size_t>(group->length), group->members->size());
        // Searches the whole array because the slot differs by case: plain removal leaves slot 0
        // free to be refilled, while others append.
        EXPECT_NE(std::find(group->members->begin(), group->members->end(), added), group->members->end());
    }
}

// A typed array field read by name is the field's own array: writes through it reach the group.
TEST(NxTypedGroup, MembersByNameWriteThrough) {
    auto group = make<NxGroup>();
    auto first = make<NxBasic>();
    group->add(first);

    rt::Dynamic members = rt::Reflect::getProperty(Ref<rt::Object>(group), "members");
    ASSERT_EQ(members.size(), 1u);
    EXPECT_TRUE(members.at(0).sameReference(rt::Dynamic(first)));
    // Two reads by name give the same reference, so code holding one sees what is written through
    // the other.
    EXPECT_TRUE(members.sameReference(rt::Reflect::getProperty(Ref<rt::Object>(group), "members")));

    auto pushed = make<NxBasic>();
    members.push(pushed);
    ASSERT_EQ(group->members->size(), 2u);
    EXPECT_EQ((*group->members)[1], pushed);
    members.setAt(0, nullptr);
    EXPECT_EQ((*group->members)[0], nullptr);
    EXPECT_EQ(members.toString(), "[null," + pushed->toString() + "]");

    // Anything but a member (or null) is refused rather than stored as an empty slot.
    EXPECT_THROW(members.push("not a member"), rt::Error);
    // An object of an unrelated class is refused as well as a string, and the size check after it
    // shows that the failed push left nothing behind.
    EXPECT_THROW(members.setAt(0, rt::Dynamic(make<NxPoint>())), rt::Error);
    EXPECT_EQ(group->members->size(), 2u);

    // Other typed arrays: a basic's cameras and the default camera list.
    auto camera = make<NxCamera>();
    group->_cameras = rt::newArray<Ref<NxCamera>>();
    rt::Reflect::getProperty(Ref<rt::Object>(group), "_cameras").push(camera);
    ASSERT_EQ(group->_cameras->size(), 1u);
    EXPECT_EQ((*group->_cameras)[0], camera);
    // This list is static and shared with other tests, so the size is noted first and the pushed
    // camera is popped again at the end.
    const size_t defaults = NxCamera::_defaultCameras->size();
    rt::Reflect::getStatic("nexus.NxCamera", "_defaultCameras").push(camera);
    EXPECT_EQ(NxCamera::_defaultCameras->size(), defaults + 1);
    NxCamera::_defaultCameras->pop_back();
    camera->destroy();
}

namespace {

// A member that, from its own update or draw, makes its group drop it, then goes on using its
// own fields: the pass must not let it be freed before the pass ends.
struct SelfDropper : NxBasic {
    std::function<void(SelfDropper&)> act;
    // Written after the drop purely to touch the member's own memory once the group no longer
    // holds it.
    int after = 0;
    void update(Float) override { run(); }
    void draw() override { run(); }
    void run() {
        act(*this);
        after += 1; // on freed memory, the address sanitizer reports it
    }
};

} // namespace

TEST(NxTypedGroup, AMemberDroppedDuringItsOwnPassLivesUntilThePassEnds) {
    using Drop = std::function<void(NxGroup&, SelfDropper&)>;
    // The ways in which a group can lose a member. Those that name a position rely on the member
    // being in slot 1: a maximum of 1 cuts it off, and the write by name empties index 1.
    const std::vector<std::pair<std::string, Drop>> drops = {
        {"removed with splice", [](NxGroup& g, SelfDropper& m) { g.remove(m.selfAs<NxBasic>(), true); }},
        {"removed from its slot", [](NxGroup& g, SelfDropper& m) { g.remove(m.selfAs<NxBasic>()); }},
        {"replaced", [](NxGroup& g, SelfDropper& m) { g.replace(m.selfAs<NxBasic>(), make<NxBasic>()); }},
        {"cleared", [](NxGroup& g, SelfDropper&) { g.clear(); }},
        {"group destroyed", [](NxGroup& g, SelfDropper&) { g.destroy(); }},
        {"cut by a lower maximum size", [](NxGroup& g, SelfDropper&) { g.set_maxSize(1); }},
        {"members replaced by name",
         [](NxGroup& g, SelfDropper&) {
             rt::Reflect::setProperty(g.selfAs<rt::Object>(), "members",
                                      rt::toDynamic(rt::newArray<Ref<NxBasic>>()));
         }},
        {"slot written by name",
         [](NxGroup& g, SelfDropper&) {
             rt::Reflect::getProperty(g.selfAs<rt::Object>(), "members").setAt(1, nullptr);
         }},
    };
    for (const bool drawing : {false, true}) {
        for (const auto& [name, drop] : drops) {
            SCOPED_TRACE(name + (drawing ? " while drawing" : " while updating"));
            auto group = make<NxGroup>();
            // A plain member takes slot 0 so that the dropper lands in slot 1.
            group->add(make<NxBasic>());
            // Watches the member without keeping it alive; a strong reference here would hide an
            // early release.
            std::weak_ptr<SelfDropper> watched;
            {
                auto member = make<SelfDropper>();
                // A raw pointer, because a counted one would close a ring: the group holds the
                // member, the member holds act, and act would hold the group.
                NxGroup* owner = group.get();
                // Takes watched by reference because it is assigned only after this closure is
                // made. The closure is stored in the member, so releasing the member during the
                // drop would destroy these captures while they are in use.
                member->act = [owner, drop, &watched](SelfDropper& self) {
                    drop(*owner, self);
                    EXPECT_FALSE(watched.expired()); // still alive for the rest of its update or draw
                };
                group->add(member);
                watched = member;
            } // only the group holds it now
            if (drawing)
                group->draw();
            else
                group->update(1.0 / 120);
            EXPECT_TRUE(watched.expired()); // let go when the pass ended
        }
    }
}

// A group of thousands takes a member, finds its first empty slot and refuses a duplicate by
// looking at a few slots, not all of them, as a play screen's thousands of hits in a frame need;
// what add does is the same as before, also after code changed the array itself.
TEST(NxTypedGroup, AddLooksAtAFewSlotsHoweverLargeTheGroup) {
    auto group = make<NxGroup>();
    std::vector<Ref<NxBasic>> made;
    // The counter is static and keeps running across groups, so the checks below use differences
    // from a starting value.
    const std::uint64_t before = NxTypedGroupBase::slotProbes;
    for (int i = 0; i < 5000; ++i)
        made.push_back(group->add(make<NxBasic>()));
    EXPECT_LE(NxTypedGroupBase::slotProbes - before, 2u * 5000) << "adds to the end";

    auto probesOf = [](const std::function<void()>& step) {
        const std::uint64_t start = NxTypedGroupBase::slotProbes;
        step();
        return NxTypedGroupBase::slotProbes - start;
    };
    EXPECT_LE(probesOf([&] { EXPECT_EQ(group->add(made[4321]), made[4321]); }), 1u) << "a duplicate";
    EXPECT_EQ(group->length, 5000);

    // Emptied slots are filled lowest first.
    group->remove(made[4000]);
    group->remove(made[10]);
    auto a = make<NxBasic>(), b = make<NxBasic>(), c = make<NxBasic>();
    EXPECT_LE(probesOf([&] { group->add(a); }), 1u);
    // After slot 10 is filled, the search for the next empty slot may run on to 4000; slots 10 to
    // 4000 inclusive are 3991. For c, slots 4000 to 4999 are 1000, after which it is appended at
    // 5000.
    EXPECT_LE(probesOf([&] { group->add(b); }), 3991u);
    EXPECT_EQ((*group->members)[10], a);
    EXPECT_EQ((*group->members)[4000], b);
    EXPECT_LE(probesOf([&] { group->add(c); }), 1000u);
    EXPECT_EQ((*group->members)[5000], c);

    // Many taken out in one pass over the slots, in order, each reported once.
    int removed = 0;
    group->_memberRemoved = make<NxSignal1<Ref<NxBasic>>>();
    group->_memberRemoved->add([&removed](Ref<NxBasic>) { ++removed; });
    EXPECT_EQ(probesOf([&] {
                  EXPECT_EQ(group->removeWhere([&](const Ref<NxBasic>& m) { return m != a && m != made[20]; },
                                               true),
                            4999);
              }),
              0u);
    EXPECT_EQ(removed, 4999);
    ASSERT_EQ(group->members->size(), 2u);
    EXPECT_EQ((*group->members)[0], a);
    EXPECT_EQ((*group->members)[1], made[20]);
    EXPECT_EQ(group->length, 2);
    // This member was taken out by the pass above, so it must count as new; a leftover record of
    // its old slot would have it refused as a duplicate.
    EXPECT_EQ(group->add(made[30]), made[30]);
    EXPECT_EQ(group->members->size(), 3u);
    // The splice moved a from slot 10 to slot 0, and it still has to be recognized there.
    EXPECT_EQ(group->add(a), a);
    EXPECT_EQ(group->members->size(), 3u) << "still a member";

    // Code that appends to the array itself, or sorts it, is seen by the next add.
    group->members->push_back(b);
    // Pushing onto the array directly does not touch length, so the test brings it up to the four
    // members itself.
    group->length = 4;
    EXPECT_EQ(group->add(b), b);
    EXPECT_EQ(group->members->size(), 4u) << "b was appended by hand";
    // The order becomes b, made[30], made[20], a. Every position is now different although the
    // size is the same, so a change of size alone can't reveal it.
    std::reverse(group->members->begin(), group->members->end());
    EXPECT_EQ(group->add(a), a);
    EXPECT_EQ(group->members->size(), 4u);
    // The splice brings the array down to three, leaving no empty slot, so the next add has to
    // append at the end.
    EXPECT_EQ(group->remove(a, true), a);
    EXPECT_EQ(group->add(made[40]), made[40]);
    EXPECT_EQ(group->members->back(), made[40]);
}
