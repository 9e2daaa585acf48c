// A batch of firing functions: the final callback runs once, after the last one, in any
// order; stored ids, the trace lines of a log id, and a firing after the owner is gone.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "source/MultiCallback.h"
#include "tests/source/SettingsStore.h"

// Takes firing functions from a batch's add, calls them, and reads back the count, the fired list
// and the trace lines. The first call of each function lowers numRemaining and appends
// "index:name" to fired; the call that brings the count to zero also runs the final callback. The
// functions do not keep the batch alive, so the last two tests let go of it before or during a
// firing.
TEST(MultiCallback, RunsItsCallbackOnceAfterTheLastOfThreeInAnyOrder) {
    std::array<int, 3> order = {0, 1, 2};
    do {
        int runs = 0;
        // Starts at -1 so that a callback that never ran cannot pass for one that saw 0 remaining.
        Int remainingAtRun = -1;
        Ref<MultiCallback> batch;
        batch = make<MultiCallback>([&] {
            ++runs;
            remainingAtRun = batch->numRemaining;
        });
        std::vector<std::function<void()>> fire = {batch->add("a"), batch->add("b"), batch->add("c")};
        EXPECT_EQ(batch->length, 3);
        std::vector<std::string> expected;
        for (size_t i = 0; i < order.size(); ++i) {
            EXPECT_EQ(runs, 0);
            fire[order[i]]();
            // The number is the place in the order of add, not of firing: order {2, 0, 1} must
            // give "2:c", "0:a", "1:b".
            expected.push_back(std::to_string(order[i]) + ":" + std::string(1, char('a' + order[i])));
        }
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(remainingAtRun, 0);
        EXPECT_EQ(batch->fired, expected);
        EXPECT_TRUE(batch->unfired.empty());
        for (auto& f : fire)
            f();
        EXPECT_EQ(runs, 1) << "firing again does nothing";
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(MultiCallback, TracesWithALogIdOnlyAndNamesAnUntitledId) {
    for (const bool withLog : {true, false}) {
        SCOPED_TRACE(withLog);
        ScratchStore store;
        auto batch = withLog ? make<MultiCallback>([] {}, std::string("load")) : make<MultiCallback>([] {});
        auto first = batch->add(std::nullopt);
        auto second = batch->add();
        first();
        // The repeat must not lower the count again, or it would reach 0 here and end the batch
        // before second() has fired.
        first();
        second();
        EXPECT_EQ(batch->fired, (std::vector<std::string>{"0:untitled", "1:untitled"}));
        const std::vector<std::string> expected =
            withLog
                ? std::vector<std::string>{"load: fired 0:untitled, 1 remaining",
                                           "load: already fired 0:untitled",
                                           "load: fired 1:untitled, 0 remaining", "load: all callbacks fired"}
                : std::vector<std::string>{};
        EXPECT_EQ(store.take(), expected);
    }
}

TEST(MultiCallback, AddingAfterTheCallbackStartsANewBatch) {
    int runs = 0;
    auto batch = make<MultiCallback>([&] { ++runs; });
    batch->add("one")();
    EXPECT_EQ(runs, 1);
    // Only the count starts over, from 0 back to 1; the index and the fired list carry on, hence
    // "1:two".
    auto later = batch->add("two");
    EXPECT_EQ(batch->numRemaining, 1);
    later();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(batch->fired, (std::vector<std::string>{"0:one", "1:two"}));
}

TEST(MultiCallback, AFiringFunctionOutlivingItsOwnerDoesNothing) {
    int runs = 0;
    std::function<void()> fire;
    {
        auto batch = make<MultiCallback>([&] { ++runs; });
        fire = batch->add("late");
    }
    fire();
    EXPECT_EQ(runs, 0);
}

TEST(MultiCallback, ACallbackThatDropsItsOwnerEndsCleanly) {
    // Declared before it is made, so that the callback can capture the variable by reference and
    // clear it.
    Ref<MultiCallback> batch;
    int runs = 0;
    batch = make<MultiCallback>([&] {
        ++runs;
        batch = nullptr;
    });
    auto fire = batch->add("only");
    fire();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(batch);
    fire();
    EXPECT_EQ(runs, 1);
}
