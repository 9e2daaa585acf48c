#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nexus/util/NxSignal.h"

namespace {

struct Receiver {
    std::vector<std::string>* log;
    std::string name;
    void hear() { log->push_back(name); }
};

int plainCalls = 0;
void plainListener() {
    ++plainCalls;
}
void otherPlainListener() {}

} // namespace

TEST(NxSignal, APlainFunctionIsTheSameListenerEveryTime) {
    auto signal = make<NxSignal0>();
    plainCalls = 0;
    signal->add(&plainListener);
    signal->add(plainListener);
    signal->add(&otherPlainListener);
    EXPECT_EQ(signal->handlers->size(), 2u);
    signal->dispatch();
    EXPECT_EQ(plainCalls, 1);
    signal->remove(&plainListener);
    EXPECT_FALSE(signal->has(&plainListener));
    EXPECT_TRUE(signal->has(&otherPlainListener));
    signal->dispatch();
    EXPECT_EQ(plainCalls, 1);
}

TEST(NxSignal, ListenerRemovedDuringDispatchIsCalledOnceMore) {
    auto signal = make<NxSignal0>();
    std::vector<std::string> log;
    NxListener<> b = [&log] { log.push_back("B"); };
    NxListener<> a = [&] {
        log.push_back("A");
        signal->remove(b);
    };
    signal->add(a);
    signal->add(b);
    signal->dispatch();
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(signal->has(b));
    log.clear();
    signal->dispatch();
    EXPECT_EQ(log, (std::vector<std::string>{"A"}));
}

TEST(NxSignal, SelfRemovalAndAddDuringDispatch) {
    auto signal = make<NxSignal0>();
    std::vector<std::string> log;
    NxListener<> late = [&log] { log.push_back("late"); };
    NxListener<> self;
    self = [&] {
        log.push_back("self");
        EXPECT_TRUE(signal->has(self)); // still registered until the dispatch ends
        signal->remove(self);
        signal->add(late);
    };
    signal->add(self);
    auto handler = signal->getHandler(self);
    signal->dispatch();
    EXPECT_EQ(log, (std::vector<std::string>{"self"})) << "one added meanwhile runs from the next";
    EXPECT_FALSE(signal->has(self));
    EXPECT_TRUE(signal->has(late));
    EXPECT_FALSE(handler->listener); // destroyed when it was taken out
    log.clear();
    signal->dispatch();
    EXPECT_EQ(log, (std::vector<std::string>{"late"}));
}

// Added again while its removal waits for the dispatch to end: the removal is called off.
TEST(NxSignal, RemovedAndAddedAgainWithinOneDispatchIsKept) {
    auto signal = make<NxSignal0>();
    int calls = 0;
    NxListener<> x = [&calls] { ++calls; };
    NxListener<> churn = [&] {
        signal->remove(x);
        signal->add(x);
    };
    signal->add(churn);
    signal->add(x);
    signal->dispatch();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(signal->has(x));
    EXPECT_EQ(signal->handlers->size(), 2u);
}

// A one-shot listener that adds itself again (a fresh function each time, or the same bound
// method) runs once per dispatch: the dispatch ends, the list stays one long, and a bound
// method added again inside itself is kept for the next dispatch.
TEST(NxSignal, AOneShotListenerAddingItselfAgainRunsOncePerDispatch) {
    auto signal = make<NxSignal0>();
    int calls = 0;
    std::function<void()> again = [&] {
        // A new function value, so a new listener; capped, so that a dispatch that ran it at
        // once would still end.
        if (++calls < 100) signal->addOnce([&] { again(); });
    };
    signal->addOnce([&] { again(); });
    for (int i = 1; i <= 3; ++i) {
        signal->dispatch();
        EXPECT_EQ(calls, i);
        EXPECT_EQ(signal->handlers->size(), 1u);
    }

    std::vector<std::string> log;
    struct Rearming {
        NxSignal0* signal;
        std::vector<std::string>* log;
        void hear() {
            log->push_back("heard");
            signal->addOnce(NxListener<>::bind(this, &Rearming::hear));
        }
    } rearming{signal.get(), &log};
    signal->removeAll();
    signal->addOnce(NxListener<>::bind(&rearming, &Rearming::hear));
    signal->dispatch();
    signal->dispatch();
    EXPECT_EQ(log, (std::vector<std::string>{"heard", "heard"}));
    ASSERT_EQ(signal->handlers->size(), 1u);
    EXPECT_TRUE((*signal->handlers)[0]->dispatchOnce);
}

TEST(NxSignal, AddOnceThenAddRaisesTheExactText) {
    auto signal = make<NxSignal0>();
    NxListener<> l = [] {};
    signal->addOnce(l);
    try {
        signal->add(l);
        FAIL() << "no error";
    } catch (const rt::Error& e) {
        EXPECT_STREQ(e.what(), "You cannot addOnce() then add() the same listener without removing the "
                               "relationship first.");
        EXPECT_EQ(e.value().asString(), e.message());
    }
    ASSERT_EQ(signal->handlers->size(), 1u);
    EXPECT_TRUE((*signal->handlers)[0]->dispatchOnce);
    // And the other way round.
    NxListener<> m = [] {};
    signal->add(m);
    EXPECT_THROW(signal->registerListener(m, true), rt::Error);
    EXPECT_EQ(signal->registerListener(m, false), signal->getHandler(m));
}

TEST(NxSignal, OnceListenerRunsForExactlyOneDispatch) {
    auto signal = make<NxSignal0>();
    int calls = 0;
    signal->addOnce([&calls] { ++calls; });
    signal->dispatch();
    signal->dispatch();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(signal->handlers->empty());
}

TEST(NxSignal, BoundMethodIdentity) {
    std::vector<std::string> log;
    Receiver first{&log, "first"};
    Receiver second{&log, "second"};
    auto signal = make<NxSignal0>();
    signal->add(NxListener<>::bind(&first, &Receiver::hear));
    signal->add(NxListener<>::bind(&first, &Receiver::hear)); // the same listener: one registration
    signal->add(NxListener<>::bind(&second, &Receiver::hear));
    EXPECT_EQ(signal->handlers->size(), 2u);

    signal->remove(NxListener<>::bind(&second, &Receiver::hear));
    EXPECT_TRUE(signal->has(NxListener<>::bind(&first, &Receiver::hear)));
    signal->dispatch();
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));

    // A lambda is its own value: an equal-looking one is another listener.
    int calls = 0;
    signal->add([&calls] { ++calls; });
    signal->remove([&calls] { ++calls; });
    signal->remove(nullptr);
    EXPECT_EQ(signal->handlers->size(), 2u);
}

TEST(NxSignal, ValuesArePassedInOrder) {
    auto one = make<NxSignal1<std::string>>();
    auto two = make<NxSignal2<Int, std::string>>();
    std::string got;
    one->add([&got](std::string v) { got += v; });
    two->add([&got](Int a, std::string b) { got += std::to_string(a) + b; });
    one->dispatch1("x");
    two->dispatch("y"[0] == 'y' ? 7 : 0, "z");
    two->dispatch2(1, "w");
    EXPECT_EQ(got, "x7z1w");
}

TEST(NxSignal, RemoveAllDuringDispatchStopsTheRest) {
    auto signal = make<NxSignal0>();
    int later = 0;
    signal->add([&] { signal->removeAll(); });
    signal->add([&later] { ++later; });
    signal->dispatch();
    EXPECT_EQ(later, 0);
    EXPECT_TRUE(signal->handlers->empty());
    EXPECT_FALSE(signal->processingListeners);
}

TEST(NxSignal, DestroyReleasesEveryHandler) {
    auto signal = make<NxSignal0>();
    signal->add([] {});
    auto handler = (*signal->handlers)[0];
    signal->destroy();
    EXPECT_FALSE(handler->listener);
    EXPECT_EQ(signal->handlers, nullptr);
    EXPECT_EQ(signal->pendingRemove, nullptr);
    signal->dispatch(); // outside the contract, but harmless
}

TEST(NxSignal, ThrowingListenerDoesNotLeaveRemovalsDeferred) {
    auto signal = make<NxSignal0>();
    int calls = 0;
    NxListener<> counted = [&calls] { ++calls; };
    NxListener<> thrower = [&] {
        signal->remove(counted); // queued while the dispatch runs
        throw rt::Error("boom");
    };
    signal->add(thrower);
    signal->add(counted);
    EXPECT_THROW(signal->dispatch(), rt::Error);
    EXPECT_FALSE(signal->processingListeners);
    EXPECT_FALSE(signal->has(counted)); // the queued removal was applied on the way out

    signal->remove(thrower); // takes effect at once
    EXPECT_TRUE(signal->handlers->empty());
    signal->dispatch();
    EXPECT_EQ(calls, 0);
}

// The dispatch operation handed out as a callback may outlive its signal: it then does nothing.
TEST(NxSignal, DispatchHandedOutOutlivesTheSignal) {
    int calls = 0;
    auto signal = make<NxSignal0>();
    signal->add([&calls] { ++calls; });
    std::function<void()> dispatch = signal->dispatch;
    dispatch();
    EXPECT_EQ(calls, 1);
    signal = nullptr;
    dispatch();
    EXPECT_EQ(calls, 1);
}
