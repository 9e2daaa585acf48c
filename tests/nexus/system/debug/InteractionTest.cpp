// The interaction window and its tools in a headless engine game, with a debugger container
// on the framework's stage: layout, tool switching and cursors, pointer and keys, the
// selection outline, the eraser and the transform tool, and destroy.

#include <algorithm>
#include "nexus/system/debug/interaction/Interaction.h"
#include "nexus/NxSprite.h"
#include "nexus/NxState.h"
#include "nexus/group/NxTypedGroup.h"
#include "nexus/group/NxTypedSpriteGroup.h"
#include "nexus/system/debug/NxDebugger.h"
#include "nexus/system/debug/interaction/tools/Eraser.h"
#include "nexus/system/debug/interaction/tools/Mover.h"
#include "nexus/system/debug/interaction/tools/Pointer.h"
#include "nexus/system/debug/interaction/tools/Transform.h"
#include "nexus/system/frontEnds/DebuggerFrontEnd.h"
#include "nexus/text/NxText.h"
#include "nexus/util/NxSpriteUtil.h"
#include "platform/display/KeyboardEvent.h"
#include "tests/nexus/GameHarness.h"
#include "tests/nexus/system/debug/DebuggerFixture.h"

namespace {

class InteractionTest : public DebuggerFixture {
protected:
    GameHarness h;
    Ref<display::Sprite> container = make<display::Sprite>();
    Ref<Interaction> window;
    // Read at construction, before a test can change the flag. Tests switch it freely and TearDown
    // puts this value back.
    bool oldBlit = NxG::renderBlit;

    void SetUp() override {
        // Must run first: it builds the stage the root is on and resets the tooltip container,
        // which would undo the set_container call below if it came later.
        DebuggerFixture::SetUp();
        h.start(&NxState::staticClass());
        h.frameAt(0);
        root->addChild(container);
        Tooltip::set_container(container);
        window = make<Interaction>(container);
        container->addChild(window);
        // The window counts as active, and the post-draw step does its work, only while the
        // debugger is visible, so most tests need this on.
        NxG::debugger->visible = true;
    }

    void TearDown() override {
        // A test that destroys the window itself sets the pointer to null, and this check then
        // keeps it from being destroyed twice.
        if (window) window->destroy();
        window = nullptr;
        NxG::debugger->visible = false;
        NxG::renderBlit = oldBlit;
        DebuggerFixture::TearDown();
    }

    // Returns the first tool that casts to T, or null when there is none. Most callers dereference
    // the result directly, so they rely on the window having made that tool.
    template <class T> Ref<T> tool() {
        for (auto& t : window->_tools)
            if (auto found = std::dynamic_pointer_cast<T>(t)) return found;
        return nullptr;
    }

    void keyEvent(const char* type, int code) {
        // The stage the framework's root is on: the window listens there.
        display::Lib::current()->get_stage()->dispatchEvent(
            make<display::KeyboardEvent>(type, true, false, 0, code));
    }

    // A sprite in the current state, selected.
    Ref<NxSprite> selected(Float x, Float y) {
        // The 10 x 10 graphic gives the sprite a size, and the position decides whether it counts
        // as on screen: the tests use 100 for inside and 5000 for outside.
        auto sprite = make<NxSprite>(x, y);
        sprite->makeGraphic(10, 10);
        NxG::get_state()->add(sprite);
        window->selectedItems->add(sprite);
        return sprite;
    }

    // Returns names in child order, and hidden cursors stay children, so this can be shorter than
    // the child count.
    std::vector<std::string> visibleCursors() const {
        std::vector<std::string> out;
        for (Int i = 0; i < window->_customCursor->get_numChildren(); i++) {
            auto child = window->_customCursor->getChildAt(i);
            if (child->visible) out.push_back(child->name);
        }
        return out;
    }

    // Counts what is in the one shared drawing surface, whoever drew it. A count only says
    // something about a step if the surface was cleared, or its count known, before that step.
    size_t drawnCommands() const { return NxSpriteUtil::flashGfx->commands().size(); }
};

// A tool of its own with a button, to see where later buttons go.
class ExtraTool : public Tool {
public:
    // The base init runs first, then the name and the button are set. Having a button is what
    // gives a tool a place in the layout.
    Ref<Tool> init(const Ref<Interaction>& brain) override {
        Tool::init(brain);
        _name = "Extra";
        setButton<GraphicMoverTool>();
        return selfAs<Tool>();
    }
};

TEST_F(InteractionTest, LaysButtonsOutTwoARow) {
    EXPECT_EQ(window->_width, 60);
    EXPECT_EQ(window->_height, 60);
    EXPECT_EQ(window->x, 2);
    EXPECT_EQ(window->y, 100);
    // Buttons fill two columns, at x 10 and 35, and rows 20 px apart starting at y 20. The third
    // button therefore wraps to 10, 40.
    struct Expected {
        Ref<Tool> tool;
        Float x, y;
    } expected[] = {{tool<Pointer>(), 10, 20}, {tool<Mover>(), 35, 20}, {tool<Transform>(), 10, 40}};
    for (const auto& e : expected) {
        ASSERT_TRUE(e.tool->button) << e.tool->getName();
        EXPECT_EQ(e.tool->button->x, e.x) << e.tool->getName();
        EXPECT_EQ(e.tool->button->y, e.y) << e.tool->getName();
        EXPECT_TRUE(e.tool->button->toggled) << "dim after init: " << e.tool->getName();
    }
    // The eraser has no button, so it takes no place in the grid and is left out of the count.
    EXPECT_FALSE(tool<Eraser>()->button);
    EXPECT_EQ(window->countToolsWithUIButton(), 3);

    // Index 3 is the second column of the second row: 10 + 25 = 35 and 20 + 20 = 40. That place
    // was free, so the height stays 60.
    auto fourth = make<ExtraTool>();
    window->addTool(fourth);
    EXPECT_EQ(fourth->button->x, 35);
    EXPECT_EQ(fourth->button->y, 40);
    EXPECT_EQ(window->_height, 60);
    // Index 4 opens a third row at y 60, and the window grows from 60 to 85 while its width stays
    // the same.
    auto fifth = make<ExtraTool>();
    window->addTool(fifth);
    EXPECT_EQ(fifth->button->x, 10);
    EXPECT_EQ(fifth->button->y, 60);
    EXPECT_EQ(window->_width, 60);
    EXPECT_EQ(window->_height, 85);
}

TEST_F(InteractionTest, NamesTooltipsAndAFreshTool) {
    // Never given init, so it shows the values a tool has before it gets a name or a cursor.
    auto fresh = make<Tool>();
    EXPECT_EQ(fresh->getName(), "(Unknown tool)");
    EXPECT_EQ(fresh->cursorInUse, "");
    std::vector<std::string> texts;
    // An overlay may have no text field, so each is checked before its text is read.
    for (auto& overlay : Tooltip::_tooltips)
        if (overlay->textField) texts.push_back(overlay->textField->get_text());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Pointer"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Mover (Shift)"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Transform"), texts.end());
}

TEST_F(InteractionTest, SwitchesToolsButtonsAndCursors) {
    auto pointer = tool<Pointer>();
    // Calls the button's handler directly in place of a real click, so no pointer position or hit
    // test is involved.
    pointer->button->upHandler();
    EXPECT_EQ(window->activeTool, pointer);
    // The flag reads the other way round from what one might expect: toggled is true for a tool at
    // rest and false for the one in use.
    EXPECT_FALSE(pointer->button->toggled);
    EXPECT_FALSE(NxG::mouse->enabled) << "engine mouse off while a tool is in use";
    EXPECT_TRUE(window->_customCursor->visible);
    EXPECT_EQ(visibleCursors(), std::vector<std::string>{"Pointer"});
    EXPECT_TRUE(pointer->isActive());

    pointer->button->upHandler(); // the active tool's button again: none active
    EXPECT_EQ(window->activeTool, nullptr);
    EXPECT_TRUE(NxG::mouse->useSystemCursor);
    EXPECT_TRUE(pointer->button->toggled);
    EXPECT_FALSE(window->_customCursor->visible);
    EXPECT_TRUE(NxG::mouse->enabled);

    auto transform = tool<Transform>();
    window->setActiveTool(transform);
    // All cursors stay children of the one container and switching only changes which is visible,
    // so the count of seven goes with a single visible name.
    EXPECT_EQ(window->_customCursor->get_numChildren(), 7) << "pointer, mover and the transform's five";
    EXPECT_EQ(visibleCursors(), std::vector<std::string>{"Transform"});
    window->setActiveTool(tool<Mover>());
    EXPECT_EQ(visibleCursors(), std::vector<std::string>{"Mover"});
    EXPECT_TRUE(transform->button->toggled);

    window->set_visible(false);
    // A tool is active only if its window is shown too, even though no other tool was chosen in
    // between.
    EXPECT_FALSE(tool<Mover>()->isActive()) << "hidden window";
    window->set_visible(true);
    NxG::debugger->visible = false;
    // The switch itself goes through, but with the debugger hidden the engine keeps its mouse and
    // the window does not report itself active.
    window->setActiveTool(pointer);
    EXPECT_EQ(window->activeTool, pointer) << "switching runs with the debugger hidden";
    EXPECT_TRUE(NxG::mouse->enabled);
    EXPECT_FALSE(window->isActive());
}

TEST_F(InteractionTest, PointerFlagsIgnorePressesOnTheDebuggerAndKeysAreTracked) {
    auto debugger = make<NxDebugger>();
    // A child inside the debugger, so that ignoring a press must work for anything below the
    // debugger and not just for the debugger itself.
    auto inner = make<display::Sprite>();
    debugger->addChild(inner);
    // The steps share one window and build on each other: an ignored press must leave the flags of
    // the step before it as they were. The release over the debugger does count; otherwise a drag
    // that ends there would leave pointerPressed set.
    struct Step {
        const char* type;
        display::DisplayObject* target;
        bool justPressed, justReleased, pressed;
    } steps[] = {
        {display::MouseEvent::MOUSE_DOWN, root.get(), true, false, true},
        {display::MouseEvent::MOUSE_DOWN, inner.get(), true, false, true}, // ignored
        {display::MouseEvent::MOUSE_UP, inner.get(), false, true, false},
        {display::MouseEvent::MOUSE_DOWN, debugger.get(), false, true, false}, // ignored
    };
    for (const auto& s : steps) {
        // The target is set by hand and the handler called directly, so each step controls exactly
        // which object was hit.
        auto event = make<display::MouseEvent>(s.type);
        event->target = s.target;
        window->handleMouseClick(*event);
        EXPECT_EQ(window->pointerJustPressed, s.justPressed) << s.type;
        EXPECT_EQ(window->pointerJustReleased, s.justReleased) << s.type;
        EXPECT_EQ(window->pointerPressed, s.pressed) << s.type;
    }

    EXPECT_FALSE(window->keyPressed(16));
    keyEvent(display::KeyboardEvent::KEY_DOWN, 16);
    EXPECT_TRUE(window->keyPressed(16));
    keyEvent(display::KeyboardEvent::KEY_UP, 16);
    EXPECT_FALSE(window->keyPressed(16));
    EXPECT_EQ(window->_keysUp[16], 2);
}

TEST_F(InteractionTest, OutlinesOnlyOnScreenMembersWithAScrollFactorWhileBlitting) {
    selected(100, 100);
    NxG::renderBlit = false;
    window->drawItemsSelection();
    EXPECT_EQ(window->getDebugGraphics(), nullptr) << "the tile renderer draws no outline";

    NxG::renderBlit = true;
    window->drawItemsSelection();
    // The count for a single outlined sprite. The later call must give the same number with two
    // more members selected, which also shows that each call starts from a cleared surface, as the
    // first outline would otherwise be counted twice.
    const size_t one = drawnCommands();
    EXPECT_GT(one, 0u);
    selected(5000, 5000); // off screen
    auto scrollLess = selected(200, 200);
    // Leaves this on-screen member without a scroll factor, so the outline has to skip it and not
    // read through a null.
    scrollLess->scrollFactor = NxDestroyUtil::put(scrollLess->scrollFactor);
    window->drawItemsSelection();
    EXPECT_EQ(drawnCommands(), one);
}

TEST_F(InteractionTest, EraserKillsAndWithShiftRemovesFromTheStateAndNestedGroups) {
    for (bool shift : {false, true}) {
        auto state = NxG::get_state();
        auto nested = make<NxGroup>();
        state->add(nested);
        auto a = selected(10, 10);
        // The sprite now belongs to both the state and the nested group, so erasing with Shift has
        // to remove it from each of them, not just from the first one found.
        nested->add(a);
        // The eraser does its work at the moment it is made active and looks at Shift then, so the
        // key must go down before setActiveTool. Releasing it afterwards keeps it from staying
        // held for later steps.
        if (shift) keyEvent(display::KeyboardEvent::KEY_DOWN, 16);
        window->setActiveTool(tool<Eraser>());
        if (shift) keyEvent(display::KeyboardEvent::KEY_UP, 16);

        EXPECT_FALSE(a->alive);
        EXPECT_FALSE(a->exists);
        EXPECT_EQ(window->selectedItems->length, 0) << "selection emptied";
        // The eraser does not stay selected: once it has run, no tool is active.
        EXPECT_EQ(window->activeTool, nullptr);
        const bool inState =
            state->members->end() != std::find(state->members->begin(), state->members->end(), a);
        const bool inNested =
            nested->members->end() != std::find(nested->members->begin(), nested->members->end(), a);
        // Without Shift the sprite is killed but remains a member of both groups; with Shift it is
        // gone from both.
        EXPECT_EQ(inState, !shift) << shift;
        EXPECT_EQ(inNested, !shift) << shift;
        EXPECT_TRUE(nested->alive) << "groups are left alone";
        EXPECT_EQ(state->members->size(), static_cast<size_t>(state->length)) << "no splicing";
    }
}

// Shift-erasing reaches members of every group type, typed groups and sprite groups among them.
TEST_F(InteractionTest, EraserWithShiftRemovesFromTypedGroups) {
    auto state = NxG::get_state();
    // The two members are added to these groups only and not to the state, so the eraser has to go
    // down into each group type to find them.
    auto texts = make<NxTypedGroup<NxText>>();
    auto sprites = make<NxSpriteGroup>();
    state->add(texts);
    state->add(sprites);
    auto label = make<NxText>(0, 0, 100, std::string("erase me"));
    texts->add(label);
    auto inSpriteGroup = make<NxSprite>(5, 5);
    inSpriteGroup->makeGraphic(10, 10);
    sprites->add(inSpriteGroup);
    window->selectedItems->add(label);
    window->selectedItems->add(inSpriteGroup);
    keyEvent(display::KeyboardEvent::KEY_DOWN, 16);
    window->setActiveTool(tool<Eraser>());
    keyEvent(display::KeyboardEvent::KEY_UP, 16);

    EXPECT_FALSE(label->exists);
    EXPECT_EQ(std::count(texts->members->begin(), texts->members->end(), label), 0) << "out of the NxText group";
    // A sprite group keeps its members in an inner group, so that is where the removal must show.
    EXPECT_EQ(std::count(sprites->group->members->begin(), sprites->group->members->end(), inSpriteGroup), 0) << "out of the sprite group";
    EXPECT_TRUE(texts->exists && sprites->exists) << "groups are left alone";
}

TEST_F(InteractionTest, TransformPicksTheFirstOnScreenSpriteAndDrawsOnlyWhileActive) {
    auto transform = tool<Transform>();
    window->setActiveTool(transform);
    EXPECT_EQ(transform->_target, nullptr);
    EXPECT_TRUE(window->shouldDrawItemsSelection) << "an empty selection keeps the outline";
    // The target is chosen when the tool becomes active, so it is put down here and taken up again
    // once there is a selection.
    window->setActiveTool(nullptr);

    // Selected first but off screen, so the transform has to pass over it and take the second
    // sprite.
    selected(5000, 5000);
    auto second = selected(100, 100);
    window->setActiveTool(transform);
    EXPECT_EQ(transform->_target, second);
    EXPECT_FALSE(window->shouldDrawItemsSelection);

    NxG::renderBlit = true;
    transform->draw();
    EXPECT_GT(drawnCommands(), 0u);
    window->setActiveTool(tool<Mover>());
    EXPECT_TRUE(window->shouldDrawItemsSelection);
    // Puts one command on the shared surface, so that the zero below shows draw() clears it even
    // when another tool is active, and not merely that nothing had been drawn.
    NxSpriteUtil::flashGfx->drawRect(0, 0, 1, 1);
    transform->draw();
    EXPECT_EQ(drawnCommands(), 0u) << "another tool is active";
    EXPECT_EQ(transform->_target, second) << "kept while inactive";

    NxG::renderBlit = oldBlit; // the game's camera was made for the tile renderer
    // The switch takes effect in the next frame, so the target is checked only after frameAt has
    // run one.
    NxG::switchState(make<NxState>());
    h.frameAt(20);
    EXPECT_EQ(transform->_target, nullptr) << "a state switch drops the target";
}

// The transform listens to the engine-wide state switch; after the window is gone the next
// switch must not reach the freed tool (ASan reports it otherwise).
TEST_F(InteractionTest, AStateSwitchAfterDestroyTouchesNothing) {
    window->destroy();
    container->removeChild(window);
    // Tells TearDown that the window is already destroyed.
    window = nullptr;
    NxG::switchState(make<NxState>());
    h.frameAt(20);
    EXPECT_TRUE(NxG::get_state());

    auto dropped = make<Interaction>(container); // dropped without destroy: reached weakly
    dropped.reset();
    NxG::switchState(make<NxState>());
    h.frameAt(40);
    // Keys and pointer moves are tried as well as the state switch, because the dropped window
    // listened to the stage too.
    keyEvent(display::KeyboardEvent::KEY_DOWN, 16);
    move(10, 10);
}

// With the debugger hidden the post-draw step does no work, whatever the selection: no tool
// draws and nothing is drawn for the selection (shown, the same dispatches do both).
TEST_F(InteractionTest, HiddenDebuggerDoesNoPostDrawWork) {
    struct CountingTool : Tool {
        int draws = 0;
        void draw() override { ++draws; }
    };
    auto counting = std::make_shared<CountingTool>();
    // Pushed straight into the list without addTool, so it never gets init or a button. It is
    // taken out again at the end, before TearDown destroys the window and its tools.
    window->_tools.push_back(counting);
    NxG::renderBlit = true;
    // x runs from 0 to 99 at y 10, so all 1000 sprites are on screen and would be outlined if the
    // step did its work.
    for (int i = 0; i < 1000; i++)
        selected(i % 100, 10);
    window->shouldDrawItemsSelection = true;

    NxG::debugger->visible = false;
    NxSpriteUtil::flashGfx->clear();
    for (int i = 0; i < 1000; i++)
        NxG::signals->postDraw->dispatch0();
    EXPECT_EQ(counting->draws, 0);
    EXPECT_EQ(drawnCommands(), 0u);

    // The counter-check: with the same tools and selection, one dispatch now draws exactly once,
    // so the zeros above come from the hidden debugger and not from a missing listener.
    NxG::debugger->visible = true;
    NxG::signals->postDraw->dispatch0();
    EXPECT_EQ(counting->draws, 1);
    EXPECT_GT(drawnCommands(), 0u);
    window->_tools.pop_back();
}

} // namespace
