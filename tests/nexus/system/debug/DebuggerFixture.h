/*
 * Gives each test a fresh stage and puts global state back afterwards. SetUp registers the images
 * and the font before a test makes its widgets, binds a new save, and only then builds the stage
 * and hangs the shared root on it; TearDown empties and detaches that root and clears the
 * registries. In between, the small helpers feed pointer input and frames straight to the stage. A
 * derived fixture with its own setup calls this SetUp first and this TearDown last, so that its
 * objects live entirely inside this environment.
 */
#pragma once
// The debugger's tests: a headless 1280 x 720 stage holding the framework's root container,
// the generated pack's debugger images and font, a bound save in a temporary directory, and
// the debugger's statics (window count, tooltips) back at their start.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "nexus/NxG.h"
#include "nexus/system/NxAssets.h"
#include "nexus/system/debug/DebuggerGraphics.h"
#include "nexus/system/debug/Tooltip.h"
#include "nexus/system/debug/Window.h"
#include "nexus/util/NxSave.h"
#include "platform/display/Assets.h"
#include "platform/display/Font.h"
#include "platform/display/Lib.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Stage.h"
#include "tests/nexus/sound/SaveDirectory.h"

class DebuggerFixture : public ::testing::Test {
protected:
    SaveDirectory saves;
    // Initialised when the fixture is constructed, which is before SetUp puts a new save in
    // NxG::save, so it holds the earlier one for TearDown to restore.
    Ref<NxSave> oldSave = NxG::save;
    Ref<display::Stage> stage;
    Ref<display::Sprite> root = display::Lib::current();

    void SetUp() override {
        display::Assets::reset();
        auto library = make<display::AssetLibrary>();
        for (const char* name :
             {"windowHandle", "closeButton", "interactive", "cursorCross", "moverTool", "transformTool",
              "transformCursorDefault", "transformCursorRotate", "transformCursorScaleX",
              "transformCursorScaleY", "transformCursorScaleXY"}) {
            const std::string id = std::string("nexus/images/debugger/") + name + ".png";
            library->add(id, std::string(TUVOLO_BUILD_DIR) + "/" + id, display::AssetType::IMAGE);
        }
        display::Assets::registerLibrary("default", library);
        display::Font::registerFont("nexus/fonts/nexsans.ttf",
                                    std::string(TUVOLO_BUILD_DIR) + "/nexus/fonts/nexsans.ttf",
                                    NxAssets::FONT_DEBUGGER);
        NxG::save = make<NxSave>();
        NxG::save->bind(std::string("tuvolo"), std::string("corvane"));
        Window::WINDOW_AMOUNT = 0;
        Tooltip::_tooltips.clear();
        Tooltip::_container.reset();
        stage = make<display::Stage>(1280, 720);
        stage->addChild(root);
    }

    void TearDown() override {
        // The root comes from display::Lib and outlives the test, so children left on it would
        // turn up in the next one. It is then removed from whatever parent it has at that point,
        // if any.
        root->removeChildren();
        if (root->get_parent()) root->get_parent()->removeChild(root);
        Tooltip::_tooltips.clear();
        Tooltip::_container.reset();
        NxG::save = oldSave;
        display::Font::clearRegistry();
        display::Assets::reset();
    }

    void move(Float x, Float y) { stage->onMouseMove(x, y); }
    void press(Float x, Float y) { stage->onMouseDown(app::MouseButton::Left, x, y); }
    void release(Float x, Float y) { stage->onMouseUp(app::MouseButton::Left, x, y); }
    // Lets windows that poll for their stage start listening.
    void frame() { stage->broadcastEnterFrame(); }
};
