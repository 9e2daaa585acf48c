/*
 * Builds small trees of sprites and checks how the tree, its geometry and its events behave. The
 * container tests read child order back by name after adds, moves and removals, and check that a
 * rejected call leaves the parent as it should be. The transform tests compare bounds, scale and
 * mapped points with hand-computed numbers. The event and stage tests attach listeners that append
 * to a log, drive dispatchEvent or the stage's on... input calls, and compare the whole log, so a
 * missing, extra or misplaced event fails. Each test makes its own objects, while steps within a
 * test build on the state left by earlier ones.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/display/Bitmap.h"
#include "platform/display/Error.h"
#include "platform/display/FocusEvent.h"
#include "platform/display/KeyboardEvent.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"

using namespace display;

namespace {

// The name is what the child lists and event logs print, so it must be unique within a test for a
// failure to point at one object.
Ref<Sprite> named(const std::string& name) {
    auto s = make<Sprite>();
    s->name = name;
    return s;
}

// Draws the rectangle from the sprite's own origin and places the sprite at x, y. A stage point
// minus x, y is therefore the local point: (60,70) on a box at (50,50) is (10,20).
Ref<Sprite> box(Float x, Float y, Float w, Float h, const std::string& name) {
    auto s = named(name);
    s->set_x(x);
    s->set_y(y);
    s->graphics->beginFill(0xff0000);
    s->graphics->drawRect(0, 0, w, h);
    s->graphics->endFill();
    return s;
}

// Lists the children in index order, which is also stacking order: the last name is the topmost
// child.
std::vector<std::string> names(const DisplayObjectContainer& c) {
    std::vector<std::string> out;
    for (const auto& child : c.children())
        out.push_back(child->name);
    return out;
}

} // namespace

TEST(DisplayObjectContainer, ChildOperationsKeepOrder) {
    auto root = named("root");
    auto a = named("a"), b = named("b"), c = named("c");
    root->addChild(a);
    root->addChild(b);
    // An insert at 0 pushes the others up by one, so b ends at index 2.
    root->addChildAt(c, 0);
    EXPECT_EQ(names(*root), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(root->getChildIndex(b), 2);
    // The index counts positions after the move: c leaves [c,a,b], giving [a,b], and goes in at 2
    // as the last child.
    root->setChildIndex(c, 2);
    EXPECT_EQ(names(*root), (std::vector<std::string>{"a", "b", "c"}));
    root->addChild(a); // already a child: moves to the top
    EXPECT_EQ(names(*root), (std::vector<std::string>{"b", "c", "a"}));
    // The removed child is handed back and its parent link is cleared. Two children stay, c at 0
    // and a at 1.
    EXPECT_EQ(root->removeChildAt(0), b);
    EXPECT_EQ(b->get_parent(), nullptr);
    EXPECT_EQ(root->get_numChildren(), 2);
    EXPECT_EQ(root->getChildAt(1), a);
    EXPECT_EQ(root->getChildByName("c"), c);

    // Adding to another parent takes the child away from the first.
    auto other = named("other");
    other->addChild(c);
    EXPECT_EQ(names(*root), (std::vector<std::string>{"a"}));
    EXPECT_EQ(c->get_parent(), other);
    // The chain is now root, a, other, c. Containment looks through all these levels and counts
    // the object itself, but does not look upwards, so other does not contain a.
    a->addChild(other);
    EXPECT_TRUE(root->contains(c));
    EXPECT_TRUE(root->contains(root));
    EXPECT_FALSE(other->contains(a));
}

TEST(DisplayObjectContainer, MisuseIsAnError) {
    auto root = named("root"), child = named("child"), stranger = named("stranger");
    root->addChild(child);
    // With one child the insert positions are 0 and 1, so 5 is out of range and throws. Reading a
    // child at a bad index gives null instead.
    EXPECT_THROW(root->addChildAt(stranger, 5), Error);
    EXPECT_EQ(root->getChildAt(-1), nullptr);
    EXPECT_EQ(root->getChildAt(1), nullptr) << "one past the last child";
    EXPECT_THROW(root->removeChild(stranger), Error);
    EXPECT_THROW(root->getChildIndex(stranger), Error);
    // An object can't be its own child, nor can a parent go under its own child. Either would
    // close a loop in the tree, and a walk up the parents would not end.
    EXPECT_THROW(root->addChild(root), Error);
    EXPECT_THROW(child->addChild(root), Error);
    EXPECT_THROW(root->addChild(nullptr), Error);
    // None of the rejected calls changed the tree: the one child is still there.
    EXPECT_EQ(root->get_numChildren(), 1);
}

TEST(DisplayObjectContainer, AddingChecksTheIndexAgainAfterTheOldParentLetsGo) {
    // Taking the child from its old parent fires "removed"; this listener empties the target.
    struct Case {
        // The position asked for in a target that holds three children at the time of the call, so
        // 0 to 3 are all valid then.
        Int index;
        // Whether the index still fits once the listener has emptied the target. Only 0 fits an
        // empty child list.
        bool added;
    };
    for (const Case c : {Case{3, false}, Case{2, false}, Case{0, true}}) {
        SCOPED_TRACE(c.index);
        auto old = named("old"), target = named("target"), child = named("child");
        old->addChild(child);
        for (const char* n : {"x", "y", "z"})
            target->addChild(named(n));
        // Runs inside addChildAt, between the removal from the old parent and the insert. An index
        // checked just once at the start would then insert past the end of the list.
        child->addEventListener(Event::REMOVED, [&](Event&) { target->removeChildren(); });
        if (c.added) {
            target->addChildAt(child, c.index);
            EXPECT_EQ(names(*target), std::vector<std::string>{"child"});
        } else {
            EXPECT_THROW(target->addChildAt(child, c.index), Error);
            EXPECT_EQ(target->get_numChildren(), 0);
            // The failure does not put the child back: it has already left the old parent and ends
            // with none.
            EXPECT_EQ(child->get_parent(), nullptr);
        }
        EXPECT_EQ(old->get_numChildren(), 0);
    }
}

TEST(DisplayObjectContainer, ChildrenDoNotKeepTheirParentAlive) {
    auto child = named("child");
    {
        // This Ref is the sole owner of root, so root is destroyed at the end of the block while
        // the child lives on. The child's parent link must then read as null and not point at
        // freed memory.
        auto root = named("root");
        root->addChild(child);
    }
    EXPECT_EQ(child->get_parent(), nullptr);
}

TEST(DisplayObject, BoundsFollowTransformScrollRectAndScale) {
    auto root = named("root");
    auto s = box(10, 20, 40, 10, "s");
    root->addChild(s);
    EXPECT_DOUBLE_EQ(s->get_width(), 40);
    // A quarter turn about the sprite's origin swaps the sides, 40 by 10 becoming 10 by 40. The
    // tolerance is there because the cosine of 90 degrees does not come out as exactly zero in
    // floating point.
    s->set_rotation(90);
    EXPECT_NEAR(s->get_width(), 10, 1e-9);
    EXPECT_NEAR(s->get_height(), 40, 1e-9);
    // In root's space the turned box reaches 10 to the left of its origin and 40 down: x runs from
    // 10 - 10 = 0 to 10, and y from 20 to 60.
    auto r = s->getBounds(root.get());
    EXPECT_NEAR(r->x, 0, 1e-9);
    EXPECT_NEAR(r->y, 20, 1e-9);
    s->set_rotation(0);
    // Setting a width changes the scale and not the drawing: 80 / 40 = 2. The rotation is put back
    // to 0 first so that the width is measured along the sprite's own x axis.
    s->set_width(80);
    EXPECT_DOUBLE_EQ(s->scaleX, 2);
    // The window's size replaces that of the drawing, and the scale still applies: 10 * 2 = 20
    // wide, 5 * 1 = 5 high.
    s->set_scrollRect(make<Rectangle>(5, 0, 10, 5));
    EXPECT_DOUBLE_EQ(s->get_width(), 20);
    EXPECT_DOUBLE_EQ(s->get_height(), 5);
    // Angles wrap by full turns: 370 - 360 = 10.
    s->set_rotation(370);
    EXPECT_DOUBLE_EQ(s->rotation, 10);
}

TEST(DisplayObject, TransformIsCopiedBothWays) {
    auto s = named("s");
    auto ct = s->transform->get_colorTransform();
    ct->redMultiplier = 0.5;
    EXPECT_EQ(s->colorTransformValue().redMultiplier, 1) << "a read gives a copy";
    ct->alphaMultiplier = 0.25;
    // Only assigning the colour transform back applies it. Its alpha multiplier and the object's
    // alpha are one value seen from two sides, so alpha becomes 0.25.
    s->transform->set_colorTransform(ct);
    EXPECT_EQ(s->colorTransformValue().redMultiplier, 0.5);
    EXPECT_EQ(s->alpha, 0.25);
    // Alpha is capped at 1, and the capped value is what the colour transform reports.
    s->set_alpha(2);
    EXPECT_EQ(s->alpha, 1);
    EXPECT_EQ(s->transform->get_colorTransform()->alphaMultiplier, 1);

    auto m = make<Matrix>();
    // The order matters: scaling first leaves the offset at (5,6), while translating first would
    // scale it to (10,18).
    m->scale(2, 3);
    m->translate(5, 6);
    s->transform->set_matrix(m);
    EXPECT_DOUBLE_EQ(s->x, 5);
    EXPECT_DOUBLE_EQ(s->scaleY, 3);
    // The sprite has no parent, so its own matrix is the whole mapping: 1 * 2 + 5 = 7 and 1 * 3 +
    // 6 = 9.
    auto p = s->localToGlobal(*make<Point>(1, 1));
    EXPECT_DOUBLE_EQ(p->x, 7);
    EXPECT_DOUBLE_EQ(p->y, 9);
}

TEST(EventDispatcher, PriorityThenRegistrationOrderAndRemoval) {
    auto d = named("d");
    std::vector<std::string> log;
    d->addEventListener("ping", [&](Event&) { log.push_back("first"); });
    // The returned key is kept because a lambda can't be compared with another; it is the handle
    // for removing this listener later.
    auto second = d->addEventListener("ping", [&](Event&) { log.push_back("second"); });
    d->addEventListener(
        "ping", [&](Event&) { log.push_back("urgent"); }, false, 5);
    struct Owner {
        std::vector<std::string>* log;
        void onPing(Event&) { log->push_back("owner"); }
    } owner{&log};
    // The key is made from the object and the method, so building it again from the same pair
    // gives an equal key. This is what lets the removal below work without a stored handle.
    auto key = ListenerKey::of(&owner, &Owner::onPing);
    d->addEventListener("ping", key, [&](Event& e) { owner.onPing(e); });
    d->addEventListener("ping", key, [&](Event& e) { owner.onPing(e); }); // same key: not added twice
    Event e;
    e.construct("ping");
    d->dispatchEvent(e);
    EXPECT_EQ(log, (std::vector<std::string>{"urgent", "first", "second", "owner"}));
    log.clear();
    d->removeEventListener("ping", second);
    d->removeEventListener("ping", ListenerKey::of(&owner, &Owner::onPing));
    d->dispatchEvent(e);
    EXPECT_EQ(log, (std::vector<std::string>{"urgent", "first"}));
}

TEST(EventDispatcher, CaptureTargetBubbleAndStopping) {
    auto top = named("top"), mid = named("mid"), leaf = named("leaf");
    top->addChild(mid);
    mid->addChild(leaf);
    std::vector<std::string> log;
    auto record = [&](const std::string& tag) {
        // The tag is captured by value because the returned listener outlives this call and its
        // parameter; the log is captured by reference and outlives the dispatches.
        return [&log, tag](Event& e) {
            log.push_back(tag + "@" + static_cast<DisplayObject*>(e.currentTarget)->name);
        };
    };
    // The trailing true registers for the capture phase, which runs from the top down to the
    // target's parent before the target itself hears the event.
    top->addEventListener("x", record("capture"), true);
    mid->addEventListener("x", record("capture"), true);
    leaf->addEventListener("x", record("target"));
    mid->addEventListener("x", record("bubble"));
    top->addEventListener("x", record("bubble"));

    Event bubbling;
    bubbling.construct("x", true);
    leaf->dispatchEvent(bubbling);
    EXPECT_EQ(log, (std::vector<std::string>{"capture@top", "capture@mid", "target@leaf", "bubble@mid",
                                             "bubble@top"}));

    log.clear();
    Event flat;
    // A non-bubbling event still goes through the capture phase; only the way back up is left out.
    flat.construct("x", false);
    leaf->dispatchEvent(flat);
    EXPECT_EQ(log, (std::vector<std::string>{"capture@top", "capture@mid", "target@leaf"}));

    // stopPropagation lets the current object's other listeners run; the immediate form does not.
    log.clear();
    mid->addEventListener("x", [](Event& e) { e.stopPropagation(); });
    mid->addEventListener("x", record("after-stop"));
    // The listeners on mid run in order of registration, so "after-stop" follows the one that
    // stops. Had the event gone on, "bubble@top" would be the last entry.
    leaf->dispatchEvent(bubbling);
    EXPECT_EQ(log.back(), "after-stop@mid");
    log.clear();
    // Priority 10 puts this ahead of the leaf's recording listener, which is then skipped. The
    // captures still appear although the previous dispatch stopped this same event: a stop does
    // not carry over into the next dispatch.
    leaf->addEventListener(
        "x", [](Event& e) { e.stopImmediatePropagation(); }, false, 10);
    leaf->dispatchEvent(bubbling);
    EXPECT_EQ(log, (std::vector<std::string>{"capture@top", "capture@mid"}));
}

TEST(Stage, StageEventsReachTheSubtreeInOrder) {
    auto stage = make<Stage>(100, 100);
    auto parent = named("parent"), child = named("child");
    parent->addChild(child);
    std::vector<std::string> log;
    for (auto& o : {parent, child}) {
        for (const char* type :
             {Event::ADDED, Event::ADDED_TO_STAGE, Event::REMOVED, Event::REMOVED_FROM_STAGE}) {
            std::string t = type;
            // A raw pointer, because a Ref captured in the object's own listener would make the
            // object keep itself alive.
            DisplayObject* self = o.get();
            o->addEventListener(type, [&log, t, self](Event& e) {
                // Logs at the target alone, so an event of the child that passes through the
                // parent would not add a line under the parent's name.
                if (e.target == self) log.push_back(t + ":" + self->name);
            });
        }
    }
    // The child was attached to its parent before the listeners were, and its parent does not
    // change here. It therefore gets no "added", just "addedToStage", after its parent.
    stage->addChild(parent);
    EXPECT_EQ(log, (std::vector<std::string>{"added:parent", "addedToStage:parent", "addedToStage:child"}));
    EXPECT_EQ(child->get_stage(), stage.get());
    log.clear();
    stage->removeChild(parent);
    EXPECT_EQ(log, (std::vector<std::string>{"removed:parent", "removedFromStage:parent",
                                             "removedFromStage:child"}));
    EXPECT_EQ(child->get_stage(), nullptr);
}

TEST(Stage, ApplicationEventsBecomeDisplayEvents) {
    auto stage = make<Stage>(200, 100);
    std::vector<std::string> log;
    for (const char* type : {Event::ENTER_FRAME, Event::ACTIVATE, Event::DEACTIVATE, Event::RESIZE})
        stage->addEventListener(type, [&log](Event& e) { log.push_back(e.type); });
    auto child = named("child");
    stage->addChild(child);
    child->addEventListener(Event::ENTER_FRAME, [&log](Event&) { log.push_back("child enterFrame"); });
    // The stage hears the frame before its child, and logs it once: the child's own event does not
    // bubble back up.
    stage->onFrame();
    stage->onFocusLost();
    stage->onFocusGained({});
    stage->onResize(640, 360);
    stage->onResize(640, 360); // no change, no event
    EXPECT_EQ(log, (std::vector<std::string>{"enterFrame", "child enterFrame", "deactivate", "activate",
                                             "resize"}));
    EXPECT_EQ(stage->stageWidth, 640);
    EXPECT_EQ(stage->stageHeight, 360);
}

TEST(Stage, KeysGoToTheFocusAndBubbleToTheStage) {
    auto stage = make<Stage>(100, 100);
    auto field = named("field");
    stage->addChild(field);
    std::vector<std::string> log;
    stage->addEventListener(KeyboardEvent::KEY_DOWN, [&](Event& e) {
        auto& k = static_cast<KeyboardEvent&>(e);
        log.push_back("stage " + std::to_string(k.keyCode) + " " + std::to_string(k.charCode) +
                      (k.shiftKey ? " shift" : ""));
    });
    field->addEventListener(KeyboardEvent::KEY_DOWN, [&](Event&) { log.push_back("field"); });
    field->addEventListener(FocusEvent::FOCUS_IN, [&](Event&) { log.push_back("focusIn"); });
    field->addEventListener(FocusEvent::FOCUS_OUT, [&](Event&) { log.push_back("focusOut"); });
    app::KeyInfo key;
    key.keyCode = 65;
    key.charCode = 97;
    key.shift = true;
    // Nothing has the focus yet, so the stage itself is the target and the field hears nothing.
    stage->onKeyDown(key);
    stage->set_focus(field.get());
    stage->onKeyDown(key);
    stage->removeChild(field); // the focus leaves with the object
    EXPECT_EQ(stage->get_focus(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"stage 65 97 shift", "focusIn", "field", "stage 65 97 shift",
                                             "focusOut"}));

    // A stage listener that stops the event keeps it from later stage listeners.
    log.clear();
    stage->addEventListener(
        KeyboardEvent::KEY_UP, [&](Event& e) { e.stopImmediatePropagation(); }, false, 1);
    stage->addEventListener(KeyboardEvent::KEY_UP, [&](Event&) { log.push_back("late"); });
    stage->onKeyUp(key);
    EXPECT_TRUE(log.empty());
}

TEST(Stage, MouseEventsTargetTheTopmostObjectUnderThePointer) {
    auto stage = make<Stage>(200, 200);
    auto back = box(0, 0, 100, 100, "back");
    auto front = box(50, 50, 100, 100, "front");
    auto clipped = box(0, 0, 200, 200, "clipped");
    // The drawing is 200 by 200 but shows through a 20 by 20 window. With x at 150 it takes the
    // pointer just within x 150 to 170 and y 0 to 20 of the stage.
    clipped->set_scrollRect(make<Rectangle>(0, 0, 20, 20));
    clipped->set_x(150);
    stage->addChild(back);
    stage->addChild(front);
    stage->addChild(clipped);
    std::vector<std::string> log;
    stage->addEventListener(MouseEvent::MOUSE_DOWN, [&](Event& e) {
        auto& m = static_cast<MouseEvent&>(e);
        auto* t = static_cast<DisplayObject*>(m.target);
        // Local coordinates are relative to the target, not to the stage that listens, which is
        // why the logged numbers change with the object hit.
        log.push_back(t->name + " " + std::to_string(static_cast<int>(m.localX)) + "," +
                      std::to_string(static_cast<int>(m.localY)));
    });
    stage->name = "stage";
    stage->onMouseDown(app::MouseButton::Left, 60, 70);  // both boxes: the front one
    stage->onMouseDown(app::MouseButton::Left, 10, 10);  // only the back one
    stage->onMouseDown(app::MouseButton::Left, 155, 5);  // inside the clipped box's window
    stage->onMouseDown(app::MouseButton::Left, 155, 60); // its graphics, but outside its window
    stage->onMouseDown(app::MouseButton::Left, 190, 190);
    front->mouseEnabled = false; // the pointer passes through to the box below
    stage->onMouseDown(app::MouseButton::Left, 60, 70);
    back->mouseEnabled = false;
    stage->onMouseDown(app::MouseButton::Left, 60, 70);
    EXPECT_EQ(log, (std::vector<std::string>{"front 10,20", "back 10,10", "clipped 5,5", "stage 155,60",
                                             "stage 190,190", "back 60,70", "stage 60,70"}));
    // A disabled container still lets its enabled children take the pointer; a bitmap child
    // of it (not interactive itself) lets the pointer pass.
    auto holder = named("holder");
    holder->mouseEnabled = false;
    holder->addChild(box(0, 0, 10, 10, "inner"));
    auto picture = make<Bitmap>(make<BitmapData>(10, 10, true, 0xFFFFFFFF));
    picture->set_x(20);
    holder->addChild(picture);
    stage->addChild(holder);
    log.clear();
    stage->onMouseDown(app::MouseButton::Left, 5, 5);
    stage->onMouseDown(app::MouseButton::Left, 25, 5);
    EXPECT_EQ(log, (std::vector<std::string>{"inner 5,5", "stage 25,5"}));
    // Taken off again so that its children do not catch the pointer in the steps below. With both
    // large boxes disabled, the clicks at 10,10 and 12,12 land on the stage.
    stage->removeChild(holder);

    std::vector<std::string> other;
    stage->addEventListener(MouseEvent::RIGHT_MOUSE_UP, [&](Event& e) { other.push_back(e.type); });
    stage->addEventListener(MouseEvent::MOUSE_WHEEL, [&](Event& e) {
        other.push_back("wheel " + std::to_string(static_cast<MouseEvent&>(e).delta));
    });
    stage->addEventListener(MouseEvent::MOUSE_LEAVE, [&](Event& e) { other.push_back(e.type); });
    stage->addEventListener(MouseEvent::CLICK, [&](Event& e) { other.push_back(e.type); });
    stage->onMouseUp(app::MouseButton::Right, 1, 1);
    stage->onMouseMove(10, 10);
    stage->onMouseWheel(-3);
    stage->onMouseDown(app::MouseButton::Left, 10, 10);
    // The release is 2 pixels away from the press but over the same target, which is enough for a
    // click.
    stage->onMouseUp(app::MouseButton::Left, 12, 12);
    stage->onMouseLeave();
    EXPECT_EQ(other, (std::vector<std::string>{"rightMouseUp", "wheel -3", "click", "mouseLeave"}));
    // The pointer leaving the window does not reset the position: it is still that of the last
    // release, and back sits at x 0.
    EXPECT_DOUBLE_EQ(back->get_mouseX(), 12);
}

TEST(Stage, PointerOverAndOutFollowTheObjectUnderThePointer) {
    auto stage = make<Stage>(200, 200);
    stage->name = "stage";
    auto left = box(0, 0, 50, 50, "left");
    auto right = box(100, 0, 50, 50, "right");
    auto icon = make<Bitmap>(make<BitmapData>(10, 10, true, 0xFFFFFFFF));
    right->addChild(icon); // a child that is not interactive: right stays the target
    stage->addChild(left);
    stage->addChild(right);
    std::vector<std::string> log;
    for (const char* type : {MouseEvent::MOUSE_OVER, MouseEvent::MOUSE_OUT})
        stage->addEventListener(type, [&](Event& e) {
            log.push_back(e.type + " " + static_cast<DisplayObject*>(e.target)->name);
        });
    struct Step {
        const char* what;
        // Stage coordinates; the "leave" step carries none, so its zeros go unused.
        Float x, y;
        std::vector<std::string> expected;
    };
    // The steps run in sequence, each starting from the object the one before left under the
    // pointer. The point (105,5) lies on the icon and (130,30) beside it, yet both count as right,
    // so no event comes between them. A press or release at a new place updates the object under
    // the pointer just as a move does.
    const Step steps[] = {
        {"move", 10, 10, {"mouseOver left"}},
        {"move", 20, 20, {}},
        {"move", 105, 5, {"mouseOut left", "mouseOver right"}},
        {"move", 130, 30, {}},
        {"down", 180, 180, {"mouseOut right", "mouseOver stage"}},
        {"up", 10, 10, {"mouseOut stage", "mouseOver left"}},
        {"leave", 0, 0, {"mouseOut left"}},
        {"move", 10, 10, {"mouseOver left"}},
    };
    for (const Step& step : steps) {
        log.clear();
        const std::string what = step.what;
        if (what == "move") stage->onMouseMove(step.x, step.y);
        if (what == "down") stage->onMouseDown(app::MouseButton::Left, step.x, step.y);
        if (what == "up") stage->onMouseUp(app::MouseButton::Left, step.x, step.y);
        if (what == "leave") stage->onMouseLeave();
        EXPECT_EQ(log, step.expected) << what << " " << step.x << "," << step.y;
    }

    // An object that leaves the display list while the pointer is over it still hears its
    // "mouseOut" (no longer bubbling to the stage); one dropped altogether is forgotten.
    bool leftOut = false;
    left->addEventListener(MouseEvent::MOUSE_OUT, [&](Event&) { leftOut = true; });
    // The last step left the pointer over left. The test's own Ref keeps the object alive, so the
    // next move can still send it "mouseOut".
    stage->removeChild(left);
    log.clear();
    stage->onMouseMove(130, 30);
    EXPECT_TRUE(leftOut);
    EXPECT_EQ(log, (std::vector<std::string>{"mouseOver right"}));
    stage->removeChild(right);
    // Drops the test's last Ref to the object under the pointer. The next move must cope with it
    // being gone, and reports just the stage, as left is off the list too.
    right.reset();
    log.clear();
    stage->onMouseMove(10, 10);
    EXPECT_EQ(log, (std::vector<std::string>{"mouseOver stage"}));
}
