/*
 * Drives timers through the global manager by calling its update with chosen step lengths, so no
 * test waits for real time. A started timer joins the manager's list; an update first advances the
 * timers, then runs the callbacks of those that completed a loop, and finished timers leave the
 * list. The tests compare the timers' counters, the callback counts and the list's length after
 * each step. The last test covers the engine's signal collection, whose preStateSwitch also
 * empties the timer manager.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "nexus/NxG.h"
#include "nexus/system/frontEnds/PluginFrontEnd.h"
#include "nexus/system/frontEnds/SignalFrontEnd.h"
#include "nexus/util/NxTimer.h"
#include "nexus/util/NxTimerManager.h"

namespace {

// The manager is shared by the whole process, so it is emptied on both sides of each test. A timer
// left over would upset count() and could run a callback whose captured locals are gone.
class NxTimerTest : public ::testing::Test {
protected:
    void SetUp() override { manager()->clear(); }
    void TearDown() override { manager()->clear(); }
    static NxTimerManager* manager() { return NxTimer::globalManager.get(); }
    static Int count() { return static_cast<Int>(manager()->_timers->size()); }
};

} // namespace

TEST_F(NxTimerTest, ManagerIsTheFirstPluginAndUnique) {
    ASSERT_TRUE(NxTimer::globalManager);
    ASSERT_FALSE(NxG::plugins->list->empty());
    EXPECT_EQ((*NxG::plugins->list)[0], NxTimer::globalManager);
    size_t before = NxG::plugins->list->size();
    auto second = make<NxTimerManager>();
    // Adding a second manager of the same type returns it as if it had been added, but the list
    // does not grow.
    EXPECT_EQ(NxG::plugins->add(second), second);
    EXPECT_EQ(NxG::plugins->list->size(), before);
    second->destroy();
    EXPECT_FALSE(NxTimer::globalManager->visible);
}

TEST_F(NxTimerTest, ShortLoopsInOneLongStepCallBackOnce) {
    auto timer = make<NxTimer>();
    int calls = 0;
    timer->start(
        0.5, [&calls](NxTimer*) { ++calls; }, 3);
    EXPECT_EQ(count(), 1);
    // Two seconds hold four loops of 0.5, but three are allowed: 2 - 3 * 0.5 leaves 0.5 on the
    // counter. Loops completed within one step share a single callback.
    manager()->update(2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(timer->_loopsCounter, 3); // the fourth loop is not counted
    EXPECT_TRUE(timer->finished);
    EXPECT_FALSE(timer->active);
    EXPECT_EQ(timer->_timeCounter, 0.5);
    EXPECT_EQ(count(), 0);
}

TEST_F(NxTimerTest, RemainderCarriesIntoTheNextLoop) {
    auto timer = make<NxTimer>();
    int calls = 0;
    timer->start(
        1, [&calls](NxTimer*) { ++calls; }, 1);
    manager()->update(0.4);
    manager()->update(0.4);
    EXPECT_EQ(calls, 0);
    // The third step brings the counter to 1.2; the loop takes 1 and leaves 0.2 instead of
    // starting from zero.
    manager()->update(0.4);
    EXPECT_EQ(calls, 1);
    EXPECT_NEAR(timer->_timeCounter, 0.2, 1e-12);
}

TEST_F(NxTimerTest, StartDefaultsAndAbsoluteValues) {
    auto timer = make<NxTimer>();
    timer->start();
    EXPECT_EQ(timer->time, 1);
    EXPECT_EQ(timer->loops, 1);
    // Negative time and loop counts are taken by their size, so this is 2 seconds and 3 loops.
    timer->start(-2, nullptr, -3);
    EXPECT_EQ(timer->time, 2);
    EXPECT_EQ(timer->loops, 3);
    EXPECT_EQ(count(), 1); // started twice, joined once
}

TEST_F(NxTimerTest, ResetKeepsWhatItIsNotGiven) {
    auto timer = make<NxTimer>();
    int calls = 0;
    timer->start(
        2, [&calls](NxTimer*) { ++calls; }, 4);
    // Completes one loop of 2 with 1 second left over, so the reset has both counters to clear and
    // one call is already made.
    manager()->update(3);
    timer->reset();
    EXPECT_EQ(timer->time, 2);
    EXPECT_EQ(timer->loops, 4);
    EXPECT_EQ(timer->_timeCounter, 0);
    EXPECT_EQ(timer->_loopsCounter, 0);
    timer->reset(5);
    EXPECT_EQ(timer->time, 5);
    EXPECT_EQ(timer->loops, 4);
    manager()->update(5);
    EXPECT_EQ(calls, 2); // the callback survived both resets
}

TEST_F(NxTimerTest, CallbackResettingItsOwnTimerRunsAgain) {
    auto timer = make<NxTimer>();
    int calls = 0;
    timer->start(1, [&calls](NxTimer* t) {
        // The timer has just finished its single loop when it is reset here. The reset must leave
        // it in the manager's list, or the second update would not reach it.
        if (++calls == 1) t->reset();
    });
    manager()->update(1);
    EXPECT_EQ(count(), 1);
    manager()->update(1);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(count(), 0);
}

TEST_F(NxTimerTest, EveryTimerAdvancesBeforeAnyCallback) {
    auto a = make<NxTimer>();
    auto b = make<NxTimer>();
    std::vector<std::string> log;
    a->start(1, [&](NxTimer*) {
        log.push_back("A");
        // Comes too late: b completed its loop in the same update, before A's callback ran, so its
        // own callback still follows.
        b->cancel();
    });
    b->start(1, [&](NxTimer*) { log.push_back("B"); });
    manager()->update(1);
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B"}));
}

TEST_F(NxTimerTest, RemoveMovesTheLastIntoTheGap) {
    auto a = make<NxTimer>();
    auto b = make<NxTimer>();
    auto c = make<NxTimer>();
    for (auto& t : {a, b, c})
        t->start(10);
    // Removal does not keep the order: from a, b, c the last one, c, takes slot 0 and b stays in
    // slot 1. Code that walks the list must not rely on the order of starting.
    manager()->remove(a.get());
    ASSERT_EQ(count(), 2);
    EXPECT_EQ((*manager()->_timers)[0], c);
    EXPECT_EQ((*manager()->_timers)[1], b);
}

TEST_F(NxTimerTest, PausedTimerHoldsItsCounters) {
    auto timer = make<NxTimer>();
    timer->start(1);
    manager()->update(0.25);
    // A pause leaves the timer in the list but adds nothing to its counter, so the 5 seconds are
    // lost: 0.25 before and 0.25 after make 0.5.
    timer->active = false;
    manager()->update(5);
    EXPECT_EQ(timer->_timeCounter, 0.25);
    timer->active = true;
    manager()->update(0.25);
    EXPECT_EQ(timer->_timeCounter, 0.5);
}

TEST_F(NxTimerTest, DestroyLeavesItCountingWithoutCallback) {
    auto timer = make<NxTimer>();
    int calls = 0;
    timer->start(
        1, [&calls](NxTimer*) { ++calls; }, 0);
    // Destroying takes away the callback but neither stops the timer nor removes it from the
    // manager. With 0 loops, meaning endless, it is still listed after completing one.
    timer->destroy();
    manager()->update(1);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(timer->_loopsCounter, 1);
    EXPECT_EQ(count(), 1);
}

TEST_F(NxTimerTest, TimerRestartedAfterStateSwitchRunsAgain) {
    auto timer = make<NxTimer>();
    int calls = 0;
    timer->start(1, [&calls](NxTimer*) { ++calls; });
    // A state switch empties the manager. The timer did not finish by itself, so the later start
    // must still find that it has to join the list again.
    NxG::signals->preStateSwitch->dispatch();
    EXPECT_EQ(count(), 0);
    manager()->update(1);
    EXPECT_EQ(calls, 0); // dropped without a callback

    timer->start(1, [&calls](NxTimer*) { ++calls; });
    EXPECT_EQ(count(), 1);
    manager()->update(1);
    EXPECT_EQ(calls, 1);
}

TEST_F(NxTimerTest, ZeroLengthTimerEndsInsteadOfSpinning) {
    struct Case {
        Int loops;
        Int expectedLoops;
    };
    // Zero loops normally means endless, which with zero length would never use up the step; such
    // a timer ends after one loop. Four loops are all counted in the one pass, with one callback.
    for (const Case c : {Case{0, 1}, Case{4, 4}}) {
        SCOPED_TRACE(c.loops);
        auto timer = make<NxTimer>();
        int calls = 0;
        timer->start(
            0, [&calls](NxTimer*) { ++calls; }, c.loops);
        manager()->update(0.01);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(timer->finished);
        EXPECT_EQ(timer->_loopsCounter, c.expectedLoops);
        EXPECT_EQ(count(), 0);
    }
}

// A loop too short to lower the counter, or an infinite step, ends the pass instead of hanging.
TEST_F(NxTimerTest, LoopsThatCannotLowerTheCounterEndThePass) {
    struct Case {
        const char* name;
        Float time;
        Int loops;
        Float elapsed;
        bool finished;
    };
    // In floating point 0.016 - 1e-20 is still 0.016, and infinity minus 1 is still infinity, so
    // subtracting loops could go on for ever. A counted timer completes its loops and finishes; an
    // endless one gives up for that update.
    const Case cases[] = {
        {"tiny loop, endless", 1e-20, 0, 0.016, false},
        {"tiny loop, counted", 1e-20, 5, 0.016, true},
        {"infinite step, endless", 1, 0, HUGE_VAL, false},
        {"infinite step, counted", 1, 3, HUGE_VAL, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto timer = make<NxTimer>();
        int calls = 0;
        timer->start(
            c.time, [&calls](NxTimer*) { ++calls; }, c.loops);
        manager()->update(c.elapsed);
        manager()->update(c.elapsed);
        // A finished timer has left the manager before the second update, while an endless one
        // calls back once in each.
        EXPECT_EQ(calls, c.finished ? 1 : 2);
        EXPECT_EQ(timer->finished, c.finished);
        if (c.finished) {
            EXPECT_EQ(timer->_loopsCounter, c.loops);
        }
        timer->cancel();
    }
}

// A callback may destroy, restart or replace its own timer; what it captured lives until it returns.
TEST_F(NxTimerTest, CallbackThatDestroysItsTimerRunsToItsEnd) {
    auto timer = make<NxTimer>();
    std::vector<std::string> log;
    const std::string label(64, 'x'); // on the heap: a destroyed closure shows under the sanitizer
    timer->start(
        1,
        [&log, &timer, label](NxTimer*) {
            // Destroying drops the callback that is running now, and the start installs another on
            // the same timer. The label is read after both, so the running closure must have been
            // kept alive.
            timer->destroy();
            timer->start(1, [&log](NxTimer*) { log.push_back("second"); });
            log.push_back(label.substr(0, 1));
        },
        0);
    manager()->update(1);
    manager()->update(1);
    EXPECT_EQ(log, (std::vector<std::string>{"x", "second"}));
}

TEST_F(NxTimerTest, ManagerDestroyStopsListening) {
    auto local = make<NxTimerManager>();
    auto timer = make<NxTimer>(local);
    timer->start(1);
    // Counted while the local manager still listens to preStateSwitch; destroying it must take off
    // exactly that one listener, though a timer is still running in it.
    size_t listeners = NxG::signals->preStateSwitch->handlers->size();
    local->destroy();
    EXPECT_EQ(NxG::signals->preStateSwitch->handlers->size(), listeners - 1);
    EXPECT_EQ(local->_timers, nullptr);
    EXPECT_FALSE(local->exists);
}

TEST_F(NxTimerTest, ByNameLeftOutArgumentsTakeTheDefaults) {
    auto timer = make<NxTimer>();
    Ref<rt::Object> byName = timer;
    int calls = 0;
    rt::Dynamic callback = rt::Dynamic::function([&calls, &timer](const rt::Args& args) {
        ++calls;
        EXPECT_EQ(args.at(0).as<NxTimer>(), timer);
        return rt::Dynamic();
    });

    // Calling by name without arguments must fill in the same defaults as start() does: 1 second
    // and 1 loop.
    rt::Reflect::callMethod(byName, "start");
    EXPECT_EQ(timer->time, 1);
    EXPECT_EQ(timer->loops, 1);
    EXPECT_EQ(count(), 1);

    rt::Reflect::callMethod(byName, "start", {rt::Dynamic(2.0), callback, rt::Dynamic(Int(3))});
    EXPECT_EQ(timer->time, 2);
    EXPECT_EQ(timer->loops, 3);
    manager()->update(2);
    EXPECT_EQ(calls, 1);

    rt::Reflect::callMethod(byName, "reset"); // keeps the time, as reset() does
    EXPECT_EQ(timer->time, 2);
    EXPECT_EQ(timer->_loopsCounter, 0);
    EXPECT_TRUE(rt::Reflect::getProperty(byName, "onComplete").isFunction());
    // An empty value clears the callback. The update below completes another loop, yet the count
    // stays at 1.
    EXPECT_TRUE(rt::Reflect::setProperty(byName, "onComplete", rt::Dynamic()));
    manager()->update(2);
    EXPECT_EQ(calls, 1); // the callback was taken away by name
}

TEST(SignalFrontEnd, HoldsTheEngineSignals) {
    const char* names[] = {"preStateSwitch", "postStateSwitch", "preStateCreate", "gameResized",
                           "preGameReset",   "postGameReset",   "preGameStart",   "postGameStart",
                           "preUpdate",      "postUpdate",      "preDraw",        "postDraw",
                           "focusGained",    "focusLost"};
    // The number and order of the members must match the names above, so a signal added to the
    // class needs its place in this list too.
    const auto& members = NxG::signals->classInfo().members();
    ASSERT_EQ(members.size(), std::size(names));
    for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(members[i].name, names[i]);
        EXPECT_FALSE(rt::Reflect::getProperty(Ref<rt::Object>(NxG::signals), names[i]).isNull()) << names[i];
    }
    Int w = 0, h = 0;
    // Registered for one dispatch, because the signal belongs to the engine and outlives the
    // locals w and h that the listener writes to.
    NxG::signals->gameResized->addOnce([&](Int a, Int b) { w = a, h = b; });
    NxG::signals->gameResized->dispatch2(640, 480);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}
