// The debugger window: its size and bounds rules, the saved visibility of windows without a
// close button, dragging and resizing with scripted pointer events, and what close leaves.

#include "platform/display/SharedObject.h"
#include "tests/nexus/system/debug/DebuggerFixture.h"

#include <cmath>
#include <filesystem>

namespace {

class WindowTest : public DebuggerFixture {
protected:
    // Keeps a strong reference to each window the fixture makes, so TearDown can destroy them. A
    // test that expects a window to expire has to clear this list first.
    std::vector<Ref<Window>> made;

    // The defaults give a window of size 0 without a close button, which is the kind that takes
    // the next id and reads its visibility from the save. A test of the saved settings therefore
    // has to count each plain call.
    Ref<Window> window(Float width = 0, Float height = 0, bool resizable = true,
                       Ref<display::Rectangle> bounds = nullptr, bool closable = false,
                       bool alwaysOnTop = true, Ref<display::BitmapData> icon = nullptr) {
        auto w = make<Window>("Test", icon, width, height, resizable, bounds, closable, alwaysOnTop);
        made.push_back(w);
        return w;
    }
    // A window in the root container, listening to the pointer.
    Ref<Window> placed(Float width, Float height, bool resizable = true, bool alwaysOnTop = true) {
        auto w = window(width, height, resizable, nullptr, false, alwaysOnTop);
        root->addChild(w);
        // The window is added before the frame runs, so that it is on the stage and listening by
        // the time a test moves the pointer.
        frame();
        return w;
    }
    void TearDown() override {
        // Windows go before the base fixture is torn down. One of them may already have been
        // closed by its button, so destroy has to cope with parts that are null.
        for (auto& w : made)
            w->destroy();
        DebuggerFixture::TearDown();
    }
    // The save as the save writer's thread has written it.
    std::filesystem::path saveFile() const {
        EXPECT_TRUE(display::SharedObject::waitForWrites());
        // Takes the first regular file at any depth. An empty path means that nothing was written,
        // which the visibility test uses to show that no flush happened.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(saves.dir))
            if (entry.is_regular_file()) return entry.path();
        return {};
    }
};

} // namespace

TEST_F(WindowTest, SizesAreWholePositiveAndClamped) {
    auto empty = window();
    // With both sizes 0 the layout is skipped, so the minimum of 50 x 30 does not apply and the
    // parts keep their scale of 1. The background already sits below the 15 pixel header.
    EXPECT_EQ(empty->_width, 0);
    EXPECT_EQ(empty->_header->scaleX, 1) << "size 0 is not laid out";
    EXPECT_EQ(empty->_background->scaleX, 1);
    EXPECT_EQ(empty->_shadow->scaleX, 1);
    EXPECT_EQ(empty->_background->y, 15);

    struct Case {
        const char* name;
        Float width, height;
        Int expectedWidth, expectedHeight;
    };
    // The sign is dropped, the fraction cut and the minimum applied last: -120.7 becomes 120,
    // while a width that is not a number ends at the minimum of 50. Huge values stop at INT32_MAX
    // instead of overflowing the conversion.
    const Case cases[] = {
        {"negative and fractional", -120.7, 60.9, 120, 60},
        {"below the minimum", 10, 10, 50, 30},
        {"past any number", 1e300, -1e300, INT32_MAX, INT32_MAX},
        {"not a number", std::nan(""), 40, 50, 40},
    };
    for (const Case& c : cases) {
        auto w = window();
        w->resize(c.width, c.height);
        EXPECT_EQ(w->_width, c.expectedWidth) << c.name;
        EXPECT_EQ(w->_height, c.expectedHeight) << c.name;
    }
    // One size other than 0 is enough to lay the window out, so the height of 0 is raised to 30.
    auto fresh = window(-120.7, 0);
    EXPECT_EQ(fresh->_width, 120);
    EXPECT_EQ(fresh->_height, 30) << "laid out at creation: the minimum applies";

    // At 200 x 100 the background gets the 100 - 15 = 85 pixels under the header, the shadow
    // starts at the bottom edge, and the handle sits 10 pixels in from the right and the bottom.
    auto laidOut = window(200, 100);
    EXPECT_EQ(laidOut->_header->scaleX, 200);
    EXPECT_EQ(laidOut->_background->scaleY, 85);
    EXPECT_EQ(laidOut->_shadow->y, 100);
    EXPECT_EQ(laidOut->_handle->x, 190);
    EXPECT_EQ(laidOut->_handle->y, 90);
}

TEST_F(WindowTest, BoundsKeepTheWindowInsideAndTheUpperLimitWins) {
    auto w = window(150, 50);
    w->updateBounds(make<display::Rectangle>(0, 0, 100, 300));
    EXPECT_EQ(w->_width, 150) << "updateBounds does not resize";
    // The window is 150 wide in bounds of 100. The left limit allows x = 0, but the right limit
    // then pulls it to 100 - 150 = -50.
    w->bound();
    EXPECT_EQ(w->x, -50);
    // x is raised from -10 to 0 and then pulled to -50 again; y = 400 would end at 450, so it
    // becomes 300 - 50 = 250.
    w->reposition(-10, 400);
    EXPECT_EQ(w->x, -50);
    EXPECT_EQ(w->y, 250);

    w->updateBounds(nullptr);
    EXPECT_EQ(w->x, -50) << "lifting the limit does not move the window";
    w->resize(5000, 40);
    EXPECT_EQ(w->_width, 5000);

    // Bounds given at creation apply at once to both size and place: 500 x 500 is cut to 300 x
    // 200, and the window moves to the bounds' corner.
    auto kept = window(500, 500, true, make<display::Rectangle>(10, 20, 300, 200));
    EXPECT_EQ(kept->_width, 300);
    EXPECT_EQ(kept->_height, 200);
    EXPECT_EQ(kept->x, 10);
    EXPECT_EQ(kept->y, 20);
}

TEST_F(WindowTest, WindowsWithoutACloseButtonReadTheirVisibilityFromTheSave) {
    ASSERT_TRUE(NxG::save->data.get("windowSettings").isNull());
    auto first = window();
    rt::Dynamic settings = NxG::save->data.get("windowSettings");
    ASSERT_TRUE(settings.isArray());
    EXPECT_EQ(settings.size(), 10u);
    const auto file = saveFile();
    ASSERT_FALSE(file.empty()) << "the first window flushed the save";
    // With the file gone, any later flush would create it again, so its absence at the end shows
    // that the other windows did not write.
    std::filesystem::remove(file);

    for (int i = 1; i < 10; ++i)
        EXPECT_TRUE(window()->visible) << i;
    // The ten entries cover ids 0 to 9, so id 10 finds nothing and reads as hidden.
    auto eleventh = window();
    EXPECT_EQ(eleventh->_id, 10);
    EXPECT_FALSE(eleventh->visible) << "no saved entry for id 10";
    // A window with a close button takes no id and does not raise the count, which stays at 11
    // after the eleven windows before it.
    auto closable = window(0, 0, true, nullptr, true);
    EXPECT_EQ(closable->_id, 0);
    EXPECT_TRUE(closable->visible);
    EXPECT_EQ(Window::WINDOW_AMOUNT, 11);
    EXPECT_TRUE(saveFile().empty()) << "only the first window flushes";

    // Saved entries decide; an entry that is not a boolean reads as false.
    Window::WINDOW_AMOUNT = 0;
    // The array read earlier is the one the save still holds, so changing it here reaches the next
    // windows. Ids 0 and 1 come out hidden, and id 2 keeps its true.
    settings.setAt(0, false);
    settings.setAt(1, rt::Dynamic("yes"));
    EXPECT_FALSE(window()->visible);
    EXPECT_FALSE(window()->visible);
    EXPECT_TRUE(window()->visible);

    // A value of the wrong kind is replaced by fresh settings.
    Window::WINDOW_AMOUNT = 0;
    NxG::save->data.set("windowSettings", rt::Dynamic("broken"));
    EXPECT_TRUE(window()->visible);
    EXPECT_TRUE(NxG::save->data.get("windowSettings").isArray());

    // Without a save every window up to the tenth starts visible.
    NxG::save = nullptr;
    // Starting the count at 9 makes the next window the tenth, id 9, and the one after it id 10,
    // which is past the limit.
    Window::WINDOW_AMOUNT = 9;
    EXPECT_TRUE(window()->visible);
    EXPECT_FALSE(window()->visible);
}

TEST_F(WindowTest, DraggingByTheTitleBarKeepsTheGrabbedPoint) {
    auto w = placed(300, 200);
    move(30, 5);
    EXPECT_TRUE(w->_overHeader);
    // The grab is 30 right and 5 down from the window's corner. With the pointer at (200, 100) the
    // corner has to be at (170, 95).
    press(30, 5);
    EXPECT_TRUE(w->_dragging);
    move(200, 100);
    EXPECT_EQ(w->x, 170);
    EXPECT_EQ(w->y, 95);
    release(900, 700); // anywhere on the stage
    EXPECT_FALSE(w->_dragging);
    move(400, 300);
    EXPECT_EQ(w->x, 170) << "the drag ended";

    // Bounds apply while dragging.
    w->updateBounds(make<display::Rectangle>(0, 0, 1280, 720));
    move(200, 100);
    // The window is at (170, 95), so this grabs the same point of the title bar again. The far
    // move is then stopped where the window's right and bottom edges meet the stage's.
    press(200, 100);
    move(2000, 2000);
    EXPECT_EQ(w->x, 1280 - 300);
    EXPECT_EQ(w->y, 720 - 200);
    release(0, 0);
}

TEST_F(WindowTest, ResizingKeepsThePointersDistanceFromTheEdges) {
    auto w = placed(200, 100);
    move(197, 97);
    EXPECT_TRUE(w->_overHandle);
    EXPECT_FALSE(w->_overHeader);
    // The pointer is 3 pixels short of the right and bottom edges and stays so: at (297, 147) the
    // size becomes 300 x 150.
    press(197, 97);
    EXPECT_TRUE(w->_resizing);
    move(297, 147);
    EXPECT_EQ(w->_width, 300);
    EXPECT_EQ(w->_height, 150);
    EXPECT_EQ(w->_handle->x, 290);
    release(5, 5);
    EXPECT_FALSE(w->_resizing);

    auto fixed = placed(100, 100, false);
    // Moved clear of the first window, which is now 300 wide, so the press lands on the corner of
    // this one.
    fixed->set_x(500);
    move(597, 97);
    press(597, 97);
    EXPECT_FALSE(fixed->_resizing) << "no handle, no resize";
    release(597, 97);
}

TEST_F(WindowTest, HoverFlagsCountAPointerLeftOrAboveAsOnTheEdge) {
    auto w = placed(200, 100);
    w->set_x(100);
    w->set_y(100);
    // The pointer is 50 left of the window but 5 below its top, within the header's height. Past
    // the right edge, at x = 400, there is no such clamping.
    move(50, 105);
    EXPECT_TRUE(w->_overHeader) << "left of the window counts as its left edge";
    press(50, 105);
    EXPECT_FALSE(w->_dragging) << "a press outside the window does nothing";
    release(50, 105);
    move(400, 105);
    EXPECT_FALSE(w->_overHeader);
    move(150, 150);
    EXPECT_FALSE(w->_overHeader);

    // A hidden parent, or none, clears the flags.
    move(150, 105);
    EXPECT_TRUE(w->_overHeader);
    root->set_visible(false);
    move(150, 105);
    EXPECT_FALSE(w->_overHeader);
    root->set_visible(true);
    // Raises the flag again while the window still has a parent, so that the move after its
    // removal has something to clear.
    move(150, 105);
    root->removeChild(w);
    move(150, 106);
    EXPECT_FALSE(w->_overHeader);
    EXPECT_EQ(w->x, 100);
}

TEST_F(WindowTest, StackingFollowsAlwaysOnTop) {
    for (bool onTop : {true, false}) {
        // The index checks need an empty container, and the windows of the previous round would
        // otherwise lie under the pointer too.
        root->removeChildren();
        auto below = placed(200, 100, true, onTop);
        auto above = placed(200, 100, true, true);
        // Moved down so that the press at (30, 5) hits the lower window. That one comes to the
        // front, index 1, only if it is always on top itself.
        above->set_y(300);
        move(30, 5);
        press(30, 5);
        EXPECT_TRUE(below->_dragging);
        EXPECT_EQ(root->getChildIndex(below), onTop ? 1 : 0) << onTop;
        release(30, 5);
    }
}

TEST_F(WindowTest, CloseReleasesThePartsButKeepsTheIconAndThePlace) {
    auto w = window(200, 100, true, nullptr, true, true, make<display::BitmapData>(11, 11, true, 0xFFFFFFFF));
    root->addChild(w);
    frame();
    // The title follows a margin of 5, the icon's width of 11 and a gap of 2.
    EXPECT_EQ(w->_title->x, 5 + 11 + 2);
    ASSERT_NE(w->_closeButton, nullptr);
    EXPECT_EQ(w->_closeButton->x, 200 - 8 - 3);
    const Float bx = w->_closeButton->x + 2, by = w->_closeButton->y + 2;
    move(bx, by);
    press(bx, by);
    release(bx, by);
    EXPECT_EQ(w->_closeButton, nullptr);
    EXPECT_EQ(w->_header, nullptr);
    EXPECT_EQ(w->_title, nullptr);
    EXPECT_EQ(w->minSize, nullptr);
    ASSERT_NE(w->_icon, nullptr);
    EXPECT_EQ(w->_icon->get_parent(), w);
    EXPECT_EQ(w->get_parent(), root);
    EXPECT_FALSE(stage->hasEventListener("mouseMove"));
    EXPECT_FALSE(stage->hasEventListener("mouseUp"));
    EXPECT_FALSE(w->hasEventListener("mouseDown"));
    // The window is still on the stage with its header and title null, so pointer events over it
    // must no longer reach its handlers.
    move(30, 5);
    press(30, 5);
    release(30, 5);
}

TEST_F(WindowTest, AWindowDroppedOrDestroyedIsNeverReachedAgain) {
    // Destroyed before it reached a stage: it never starts listening.
    auto early = window(200, 100);
    early->destroy();
    root->addChild(early);
    frame();
    EXPECT_FALSE(stage->hasEventListener("mouseMove"));
    EXPECT_FALSE(early->hasEventListener("mouseDown"));
    root->removeChild(early);

    // Dropped by its owner without destroy: the stage's listeners hold it weakly.
    auto w = placed(200, 100);
    WeakRef<Window> weak = w;
    // The list, the container and the local variable each hold the window. All three have to let
    // go before the weak reference can expire.
    made.clear();
    root->removeChild(w);
    w.reset();
    EXPECT_TRUE(weak.expired());
    move(30, 5);
    press(30, 5);
    release(30, 5);
}
