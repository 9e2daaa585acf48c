/*
 * Steps the flicker effect by hand through the global timer manager and checks its toggles, its
 * callbacks and its return to the pool. A flicker hides and shows an object on a timer, so no time
 * passes until a test updates the manager. The timers, the flicker pool and the table of bound
 * objects are shared by the whole process, which is why the manager is cleared around each test.
 * Most tests start a flicker, step it to its end or stop it, and then check that the object is
 * visible as asked and no longer held.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nexus/NxG.h"
#include "nexus/effects/NxFlicker.h"
#include "nexus/system/frontEnds/SignalFrontEnd.h"
#include "nexus/util/NxTimerManager.h"

namespace {

class NxFlickerTest : public ::testing::Test {
protected:
    void SetUp() override { NxTimer::globalManager->clear(); }
    void TearDown() override { NxTimer::globalManager->clear(); }

    // Steps the timer manager until the flicker has let go of the object.
    static int run(NxObject* object, Float step, int maxSteps = 1000) {
        // The cap makes a flicker that never ends return maxSteps rather than hang the test. The
        // count equals the number of toggles only when the step matches the interval.
        int steps = 0;
        while (NxFlicker::isFlickering(object) && steps < maxSteps) {
            NxTimer::globalManager->update(step);
            ++steps;
        }
        return steps;
    }

    static bool pooled(NxFlicker* flicker) {
        // Only the first _count slots are searched, since the pool's array may be longer than what
        // it currently holds.
        for (int i = 0; i < NxFlicker::_pool._count; ++i)
            if (NxFlicker::_pool._pool[static_cast<size_t>(i)] == flicker) return true;
        return false;
    }
};

} // namespace

TEST_F(NxFlickerTest, TogglesForItsDurationThenReturnsToThePool) {
    struct Case {
        const char* name;
        Float duration, interval;
        Bool endVisibility;
        int toggles;
    };
    // Toggles are the duration divided by the interval, with the fraction dropped: 1 / 0.04 = 25,
    // 1.1 / 0.15 = 7.33 and so 7, 0.5 / 0.1 = 5. The odd counts would leave the object hidden, so
    // the first two cases also show that endVisibility is applied at the end.
    const Case cases[] = {
        {"defaults", 1, 0.04, true, 25},
        {"fraction dropped", 1.1, 0.15, true, 7},
        {"ends hidden", 0.5, 0.1, false, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto object = make<NxObject>();
        std::vector<std::string> log;
        NxFlicker* flicker = NxFlicker::flicker(
            object, c.duration, c.interval, c.endVisibility, true,
            [&log](NxFlicker*) { log.push_back("done"); }, [&log](NxFlicker*) { log.push_back("toggle"); });
        ASSERT_TRUE(flicker);
        EXPECT_TRUE(NxFlicker::isFlickering(object.get()));
        EXPECT_EQ(run(object.get(), c.interval), c.toggles);
        EXPECT_EQ(std::count(log.begin(), log.end(), "toggle"), c.toggles);
        EXPECT_EQ(log.back(), "done"); // after the last toggle
        EXPECT_EQ(object->visible, c.endVisibility);
        EXPECT_TRUE(pooled(flicker));
        EXPECT_EQ(flicker->object, nullptr);
        // Only the test's own reference is left, so neither the pooled flicker nor its timer keeps
        // the object alive.
        EXPECT_EQ(object.use_count(), 1);
    }
}

TEST_F(NxFlickerTest, RestartOrKeep) {
    auto object = make<NxObject>();
    int done = 0;
    NxFlicker* first = NxFlicker::flicker(object, 1, 0.1, false, true, [&done](NxFlicker*) { ++done; });
    NxTimer::globalManager->update(0.1);
    EXPECT_FALSE(object->visible);
    // With the restart flag false, the running flicker is returned and the new duration, interval
    // and end visibility are ignored.
    EXPECT_EQ(NxFlicker::flicker(object, 5, 1, true, false), first); // kept as it was
    EXPECT_EQ(first->duration, 1);

    NxFlicker* second = NxFlicker::flicker(object, 0.2, 0.1);
    // Stopping shows the object even though the first flicker was to end hidden. The second then
    // starts from a visible object and lasts 0.2 / 0.1 = 2 steps.
    EXPECT_TRUE(object->visible); // the old one stopped without completing
    EXPECT_EQ(done, 0);
    EXPECT_EQ(run(object.get(), 0.1), 2);
    EXPECT_EQ(second->object, nullptr);
}

TEST_F(NxFlickerTest, StopFlickeringShowsTheObjectWithoutCompleting) {
    auto object = make<NxObject>();
    int done = 0;
    NxFlicker::flicker(object, 0, 0.1, false, true, [&done](NxFlicker*) { ++done; }); // endless
    // An odd number of toggles leaves the object hidden, so the later check proves that the stop
    // itself shows it.
    for (int i = 0; i < 51; ++i)
        NxTimer::globalManager->update(0.1);
    EXPECT_TRUE(NxFlicker::isFlickering(object.get()));
    EXPECT_FALSE(object->visible);
    NxFlicker::stopFlickering(object.get());
    EXPECT_TRUE(object->visible);
    EXPECT_FALSE(NxFlicker::isFlickering(object.get()));
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(NxTimer::globalManager->_timers->empty());
    NxFlicker::stopFlickering(object.get()); // not flickering: nothing
}

TEST_F(NxFlickerTest, IntervalZeroTakesTheStepTime) {
    auto object = make<NxObject>();
    Float saved = NxG::elapsed;
    // The interval is taken from NxG::elapsed while flicker() runs, so the old value can be put
    // back straight after. One second at 0.25 s gives four loops.
    NxG::elapsed = 0.25;
    NxFlicker* flicker = NxFlicker::flicker(object, 1, 0);
    NxG::elapsed = saved;
    EXPECT_EQ(flicker->interval, 0.25);
    EXPECT_EQ(flicker->timer->loops, 4);
    NxFlicker::stopFlickering(object.get());
}

TEST_F(NxFlickerTest, StateSwitchReleasesRunningFlickers) {
    auto object = make<NxObject>();
    NxFlicker* flicker = NxFlicker::flicker(object, 0, 0.1);
    EXPECT_FALSE(pooled(flicker));
    NxTimer::globalManager->update(0.1);
    // The signal alone must release an endless flicker: nothing else here stops it, and the bound
    // table would otherwise keep the object past its state.
    NxG::signals->preStateSwitch->dispatch();
    EXPECT_FALSE(NxFlicker::isFlickering(object.get()));
    EXPECT_TRUE(NxFlicker::_boundObjects.empty());
    EXPECT_TRUE(pooled(flicker));
    EXPECT_EQ(object.use_count(), 1); // the screen's object is no longer kept
}

// Before the first engine step there is no step time: the flicker still completes.
TEST_F(NxFlickerTest, IntervalZeroBeforeTheFirstStepStillCompletes) {
    auto object = make<NxObject>();
    const Float saved = NxG::elapsed;
    // Zero stands for an engine that has not stepped yet. Taken as the interval, it would leave no
    // usable time between toggles, so the flicker must choose a positive one, and the run below
    // needs that as its step.
    NxG::elapsed = 0;
    int done = 0;
    NxFlicker* flicker = NxFlicker::flicker(object, 0.5, 0, true, true, [&done](NxFlicker*) { ++done; });
    NxG::elapsed = saved;
    ASSERT_GT(flicker->interval, 0);
    run(object.get(), flicker->interval);
    EXPECT_FALSE(NxFlicker::isFlickering(object.get()));
    EXPECT_TRUE(object->visible);
    EXPECT_EQ(done, 1);
}

// A callback may stop or restart the flicker that calls it: the restarted one runs its course
// and the callback's own captures stay alive while it runs.
TEST_F(NxFlickerTest, CallbacksThatStopOrRestartTheirFlicker) {
    enum class From { Progress, Completion };
    enum class Does { Stop, Restart };
    struct Case {
        const char* name;
        From from;
        Does does;
    };
    const Case cases[] = {
        {"completion restarts", From::Completion, Does::Restart},
        {"completion stops", From::Completion, Does::Stop},
        {"progress restarts", From::Progress, Does::Restart},
        {"progress stops", From::Progress, Does::Stop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto object = make<NxObject>();
        std::vector<std::string> log;
        bool acted = false;
        // Long enough to live on the heap, so that a destroyed closure shows under the sanitizer.
        const std::string label(64, 'x');
        // The label is captured by value and so lives inside the closure, while everything else is
        // a reference to the test's locals. The acted flag limits the stop or restart to the first
        // call.
        NxFlicker::Callback act = [&, label](NxFlicker*) {
            if (acted) return;
            acted = true;
            if (c.does == Does::Stop)
                NxFlicker::stopFlickering(object.get());
            else
                NxFlicker::flicker(object, 0.3, 0.1, true, true,
                                   [&log](NxFlicker*) { log.push_back("restarted done"); });
            log.push_back(label.substr(0, 1) + " acted"); // reads the capture after the change
        };
        NxFlicker::flicker(object, 0.2, 0.1, false, true, c.from == From::Completion ? act : nullptr,
                           c.from == From::Progress ? act : nullptr);
        // isFlickering asks about the object, not one flicker, so the run continues through a
        // restarted flicker until that one ends too.
        run(object.get(), 0.1);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), "x acted");
        if (c.does == Does::Restart) {
            EXPECT_EQ(log.back(), "restarted done");
        } else {
            // After a stop the callback's own entry stands alone: nothing toggles or completes
            // afterwards.
            EXPECT_EQ(log.size(), 1u);
        }
        EXPECT_FALSE(NxFlicker::isFlickering(object.get()));
        // The first flicker was to end hidden, but both outcomes show the object: a stop makes it
        // visible, and the restarted flicker ends visible.
        EXPECT_TRUE(object->visible);
        EXPECT_TRUE(NxTimer::globalManager->_timers->empty());
    }
}
