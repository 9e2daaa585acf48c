// Sub-states: requests carried out at the parent's reset point, the chain's update and draw
// passes, callbacks, signals and ownership.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "GameHarness.h"
#include "nexus/NxSubState.h"
#include "nexus/system/NxBGSprite.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "platform/display/BitmapData.h"

namespace {

// Shared log that the probes, states and callbacks below append to, so one comparison checks both
// which calls happened and their order.
std::vector<std::string> trace;

// A member that logs its update and draw under a name.
class Probe : public NxBasic {
public:
    std::string name;
    void construct(std::string n) {
        NxBasic::construct();
        name = std::move(n);
    }
    void update(Float) override { trace.push_back(name + " update"); }
    void draw() override { trace.push_back(name + " draw"); }
};

// Create and destroy are logged here, but update and draw entries come from the Probe added in
// construct. "P update" therefore appears when the base class really passes the update on to its
// members.
template <class Base> class Traced : public Base {
public:
    std::string name;
    std::function<void(Traced&)> onUpdate;
    void construct(std::string n) {
        Base::construct();
        name = n;
        this->add(make<Probe>(n));
    }
    void create() override { trace.push_back(name + " create"); }
    void update(Float elapsed) override {
        Base::update(elapsed);
        // Calls a copy, so a callback that reassigns onUpdate does not destroy the function while
        // it runs. It comes after Base::update, so the member's entry precedes whatever the
        // callback asks for.
        if (auto fn = onUpdate) fn(*this);
    }
    void destroy() override {
        // Logged before the base class tears down, which puts a parent's entry ahead of that of
        // the sub-state it destroys.
        trace.push_back(name + " destroy");
        Base::destroy();
    }
};
using TracedState = Traced<NxState>;
using TracedSub = Traced<NxSubState>;

// The callbacks capture the name by value because they run long after this function has returned.
Ref<TracedSub> sub(const std::string& name) {
    auto s = make<TracedSub>(name);
    s->openCallback = [name] { trace.push_back(name + " opened"); };
    s->closeCallback = [name] { trace.push_back(name + " closed"); };
    return s;
}

// Declared first in a test, it is destroyed last, so entries logged while the other locals go away
// are wiped too and cannot reach the next test.
struct Fresh {
    Fresh() { trace.clear(); }
    ~Fresh() { trace.clear(); }
};

} // namespace

TEST(NxSubState, OpenedInUpdateIsCreatedAndUpdatedInTheSameStep) {
    Fresh fresh;
    auto parent = make<TracedState>("P");
    auto s = sub("S");
    // The request is made from inside the parent's own update. The same tryUpdate then carries it
    // out, so S is created, opened and updated without waiting for another step.
    parent->onUpdate = [s](TracedState& p) { p.openSubState(s); };
    parent->tryUpdate(0.1);
    EXPECT_EQ(trace, (std::vector<std::string>{"P update", "S create", "S opened", "S update"}));
    EXPECT_EQ(parent->subState, s);
    EXPECT_EQ(s->_parentState.lock(), parent);

    // persistentUpdate false: the parent's update is skipped while the sub-state is open.
    parent->onUpdate = nullptr;
    trace.clear();
    parent->tryUpdate(0.1);
    EXPECT_EQ(trace, std::vector<std::string>{"S update"});
    // With the flag on, the parent's members update first and the open sub-state after them.
    parent->persistentUpdate = true;
    trace.clear();
    parent->tryUpdate(0.1);
    EXPECT_EQ(trace, (std::vector<std::string>{"P update", "S update"}));
}

TEST(NxSubState, RequestsBeforeTheResetPoint) {
    struct Case {
        const char* name;
        std::function<void(NxState&, const Ref<TracedSub>&, const Ref<TracedSub>&)> ask;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"of two requests only the last opens",
         [](NxState& p, const Ref<TracedSub>& a, const Ref<TracedSub>& b) {
             // The second request replaces the first before it is carried out, so A leaves no
             // entry at all: it is neither created nor destroyed.
             p.openSubState(a);
             p.openSubState(b);
         },
         {"old closed", "old destroy", "B create", "B opened", "B update"}},
        {"open then close before the reset still opens",
         [](NxState& p, const Ref<TracedSub>& a, const Ref<TracedSub>&) {
             // The close does not cancel the pending open. The reset closes "old" and then opens
             // A.
             p.openSubState(a);
             p.closeSubState();
         },
         {"old closed", "old destroy", "A create", "A opened", "A update"}},
        {"close alone closes the open one",
         [](NxState& p, const Ref<TracedSub>&, const Ref<TracedSub>&) { p.closeSubState(); },
         {"old closed", "old destroy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh fresh;
        auto parent = make<TracedState>("P");
        // Each case starts with a sub-state already open, and the trace is cleared afterwards, so
        // the expected lists hold just what the requests cause.
        parent->openSubState(sub("old"));
        parent->tryUpdate(0);
        trace.clear();
        auto a = sub("A"), b = sub("B");
        c.ask(*parent, a, b);
        parent->tryUpdate(0);
        // No list has "P update", since "old" is still open when the step begins and
        // persistentUpdate is off. None has "old update" either, because the swap comes before the
        // sub-state's update.
        EXPECT_EQ(trace, c.expected);
    }
}

TEST(NxSubState, AKeptSubStateReopensWithoutCreateAndCloseOnlyActsOnTheOpenOne) {
    Fresh fresh;
    auto parent = make<TracedState>("P");
    // With this off, closing detaches the sub-state but leaves it intact, so the same object can
    // be opened again.
    parent->destroySubStates = false;
    std::vector<Ref<NxSubState>> opened, closed;
    parent->get_subStateOpened()->add([&](Ref<NxSubState> s) { opened.push_back(s); });
    parent->get_subStateClosed()->add([&](Ref<NxSubState> s) { closed.push_back(s); });
    auto s = sub("S");
    parent->openSubState(s);
    parent->tryUpdate(0);
    // A request like the others: the sub-state stays open until the parent's next tryUpdate.
    s->close();
    parent->tryUpdate(0);
    EXPECT_EQ(parent->subState, nullptr);
    EXPECT_TRUE(s->exists) << "kept";
    parent->openSubState(s);
    parent->tryUpdate(0);
    // Three steps in a row: the first opens S, the second logs just "S closed" because S was still
    // open when it began, and the third reopens S with no second "S create".
    EXPECT_EQ(trace, (std::vector<std::string>{"P update", "S create", "S opened", "S update", "S closed",
                                               "P update", "S opened", "S update"}));
    EXPECT_EQ(opened, (std::vector<Ref<NxSubState>>{s, s}));
    EXPECT_EQ(closed, std::vector<Ref<NxSubState>>{s});

    auto stranger = sub("X");
    stranger->close(); // never opened: nothing happens
    // The flag stays down, so the parent's next step has no reset to do.
    EXPECT_FALSE(parent->_requestSubStateReset);

    trace.clear();
    parent->destroy();
    EXPECT_EQ(trace, (std::vector<std::string>{"P destroy", "S destroy"}))
        << "the open sub-state goes whatever destroySubStates says";
    EXPECT_EQ(parent->subState, nullptr);
}

TEST(NxSubState, DrawOrderOfAChain) {
    Fresh fresh;
    auto parent = make<TracedState>("P");
    auto first = sub("S1");
    auto second = sub("S2");
    parent->openSubState(first);
    parent->tryUpdate(0);
    // The sub-state is itself a parent here. One tryUpdate on the outermost state is enough,
    // because it updates S1, which then carries out its own request for S2.
    first->openSubState(second);
    parent->tryUpdate(0);
    trace.clear();
    parent->draw();
    EXPECT_EQ(trace, (std::vector<std::string>{"P draw", "S1 draw", "S2 draw"}));
    // Drops the parent's own members from the drawing while a sub-state is open; the chain below
    // it is still drawn.
    parent->persistentDraw = false;
    second->set_visible(false); // a sub-state is drawn whatever its own flags say
    trace.clear();
    parent->draw();
    EXPECT_EQ(trace, (std::vector<std::string>{"S1 draw", "S2 draw"}));
    EXPECT_EQ(first->get_bgColor(), NxColor(0)) << "transparent unless given";
    EXPECT_EQ(make<NxSubState>(NxColor(0x80FF0000u))->get_bgColor(), NxColor(0x80FF0000u));
}

TEST(NxSubState, OpeningResetsInputsUnlessTheParentKeepsUpdating) {
    for (Bool persistent : {false, true}) {
        Fresh fresh;
        auto input = make<LoggingInput>(&trace);
        NxG::inputs->add(input);
        auto parent = make<TracedState>("P");
        parent->persistentUpdate = persistent;
        parent->openSubState(sub("S"));
        parent->tryUpdate(0);
        // Looks for the single entry, as the rest of the trace differs between the two cases: the
        // flag is set before opening.
        const bool reset = std::find(trace.begin(), trace.end(), "input reset") != trace.end();
        EXPECT_EQ(reset, !persistent);
        // NxG::inputs outlives the test, so the logging input is taken out before the next pass
        // adds another.
        NxG::inputs->list.clear();
    }
}

TEST(NxState, BackgroundColourIsTheCameras) {
    GameHarness h;
    h.start(&NxState::staticClass());
    auto state = h.game->_state;
    // A second camera, so the loop shows that the setter reaches more than the main one.
    NxG::cameras->add(make<NxCamera>());
    state->set_bgColor(NxColor(0xFF112233u));
    for (const auto& camera : *NxG::cameras->list)
        EXPECT_EQ(camera->bgColor, NxColor(0xFF112233u));
    EXPECT_EQ(state->get_bgColor(), NxColor(0xFF112233u));
    // The getter reads the main camera, so it falls back to opaque black even though the camera
    // list still holds the colour.
    NxG::camera = nullptr;
    EXPECT_EQ(state->get_bgColor(), NxColor(0xFF000000u)) << "black without a main camera";
}

TEST(NxSubState, ItsBackgroundPixelTakesTheColourAndGoesWithIt) {
    const size_t before = NxG::bitmap->size();
    // A graphic left behind by each sub-state would leave the cache 20 entries larger, not merely
    // one.
    for (int i = 0; i < 20; ++i)
        make<NxSubState>(NxColor(0x99000000u))->destroy();
    EXPECT_EQ(NxG::bitmap->size(), before) << "no background graphic is left behind in the cache";

    auto dim = make<NxSubState>(NxColor(0x99000000u));
    ASSERT_TRUE(dim->_bgSprite);
    auto pixels = dim->_bgSprite->get_pixels();
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->getPixel32(0, 0), 0x99000000u);
    dim->set_bgColor(NxColor(0x40FF0000u));
    // The bitmap was fetched before the change, so seeing the new colour in it shows that the
    // pixel is rewritten in place.
    EXPECT_EQ(pixels->getPixel32(0, 0), 0x40FF0000u) << "alpha included";
    EXPECT_EQ(dim->get_bgColor(), NxColor(0x40FF0000u));
    dim->destroy();
    EXPECT_EQ(dim->_bgSprite, nullptr);
}
