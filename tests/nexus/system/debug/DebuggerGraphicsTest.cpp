// The debugger's images and classes as made by name: each image from the pack at its fixed
// size, a clear stand-in of that size without the pack, and every debugger class.

#include "tests/nexus/system/debug/DebuggerFixture.h"

#include "nexus/graphics/NxBitmapClass.h"
#include "nexus/system/debug/NxDebugger.h"
#include "nexus/system/debug/watch/Tracker.h"
#include "runtime/Reflect.h"

namespace {

class DebuggerGraphicsTest : public DebuggerFixture {};

// Reaches the protected loader the way an embedded image does.
class MissingGraphic : public DebuggerGraphic {
public:
    // The fixture registers no image under this path, so the load has to fall back. Width and
    // height differ, so swapping them would show in the checks.
    void construct() { loadPicture("nexus/images/debugger/none.png", 7, 5); }
};

// Looks at the top byte of each ARGB pixel, the alpha, and stops at the first that is not zero. A
// coloured pixel with alpha 0 does not count.
bool anyInk(const display::BitmapData& b) {
    for (Int y = 0; y < b.height; ++y)
        for (Int x = 0; x < b.width; ++x)
            if (b.getPixel32(x, y) >> 24) return true;
    return false;
}

} // namespace

TEST_F(DebuggerGraphicsTest, ImagesComeFromThePackAtTheirFixedSizes) {
    // Runs parallel to DebuggerGraphics::NAMES, index by index, so a new or moved name needs the
    // same change here. The length check below stops the test before the loop could read past the
    // shorter array.
    const Int sizes[] = {10, 8, 11, 11, 11, 11, 11, 10, 10, 10, 10};
    ASSERT_EQ(std::size(sizes), std::size(DebuggerGraphics::NAMES));
    for (size_t i = 0; i < std::size(sizes); ++i) {
        auto image = NxBitmapClass::create(DebuggerGraphics::NAMES[i]);
        ASSERT_NE(image, nullptr) << DebuggerGraphics::NAMES[i];
        EXPECT_EQ(image->width, sizes[i]) << DebuggerGraphics::NAMES[i];
        EXPECT_EQ(image->height, sizes[i]) << DebuggerGraphics::NAMES[i];
        EXPECT_TRUE(anyInk(*image)) << DebuggerGraphics::NAMES[i] << " shows its picture";
    }
    EXPECT_NE(dynamic_cast<GraphicCloseButton*>(make<GraphicCloseButton>(0, 0).get()), nullptr);

    auto missing = make<MissingGraphic>();
    EXPECT_EQ(missing->width, 7);
    EXPECT_EQ(missing->height, 5);
    EXPECT_FALSE(anyInk(*missing));
}

TEST_F(DebuggerGraphicsTest, DebuggerClassesAreMadeByName) {
    for (const char* name : {"nexus.system.debug.NxDebugger", "nexus.system.debug.Window",
                             "nexus.system.debug.watch.Watch", "nexus.system.debug.watch.Tracker",
                             "nexus.system.debug.TooltipOverlay", "nexus.system.ui.NxSystemButton"}) {
        auto made = rt::Reflect::create(name);
        ASSERT_NE(made, nullptr) << name;
        EXPECT_NE(std::dynamic_pointer_cast<display::Sprite>(made), nullptr) << name;
        // The cast gives null for the classes that are not windows; those are simply dropped,
        // while a window is destroyed explicitly.
        if (auto window = std::dynamic_pointer_cast<Window>(made)) window->destroy();
    }
    // The braces hold the constructor's arguments as dynamic values: the title, a null, and the
    // width as a floating-point 120.0 that must arrive in _width as 120.
    auto tracker =
        rt::Reflect::create("nexus.system.debug.watch.Tracker", {std::string("Tracker"), nullptr, 120.0});
    auto window = std::dynamic_pointer_cast<Tracker>(tracker);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->_title->get_text(), "Tracker");
    EXPECT_EQ(window->_width, 120);
    window->destroy();
}
