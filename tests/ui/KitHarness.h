#pragma once
// Widget kit tests: a headless game whose state is a widget state that logs every widget event,
// driven by the application's scripted mouse, keys and text. EditorPanels builds two tab menus
// the way the chart editor does, with a few widgets on their pages.

#include <functional>
#include <string>
#include <vector>

#include "platform/app/Headless.h"
#include "tests/nexus/GameHarness.h"
#include "tests/nexus/text/TextFixture.h"
#include "ui/NxUI.h"
#include "ui/NxUICheckBox.h"
#include "ui/NxUIDropDownMenu.h"
#include "ui/NxUIInputText.h"
#include "ui/NxUINumericStepper.h"
#include "ui/NxUIState.h"
#include "ui/NxUITabMenu.h"

struct KitEvent {
    std::string name;
    rt::Object* sender;
    rt::Dynamic data;
};

class KitState : public NxUIState {
    RT_CLASS(KitState)
    static inline std::function<void(KitState&)> onCreate;
    static inline std::vector<KitEvent> events;
    // Runs before the event is logged, as a screen's handler would.
    static inline std::function<void(const std::string&)> onEvent;

    void create() override;
    void getEvent(const std::string& name, const rt::Dynamic& sender, const rt::Dynamic& data,
                  const rt::Dynamic& params) override;
};

struct KitHarness : GameHarness {
    explicit KitHarness(std::function<void(KitState&)> build) {
        KitState::events.clear();
        KitState::onCreate = std::move(build);
        start(&KitState::staticClass());
        headless.runFrames(2);
    }
    ~KitHarness() {
        KitState::onCreate = nullptr;
        KitState::onEvent = nullptr;
        KitState::events.clear();
    }

    double next() { return headless.nextFrameTime(); }
    void frames(int n = 1) { headless.runFrames(n); }

    // A left click at a screen point: down in one frame, up in the next.
    void click(double x, double y) {
        headless.mouseMove(next(), x, y);
        headless.mouseDown(next(), app::MouseButton::Left, x, y);
        frames();
        headless.mouseUp(next(), app::MouseButton::Left, x, y);
        frames();
    }
    void key(int code, app::KeyModifiers mods = {}) {
        headless.keyDown(next(), code, mods);
        frames();
        headless.keyUp(next(), code, mods);
        frames();
    }
    void type(const std::string& text) {
        headless.textInput(next(), text);
        frames();
    }
    void wheel(double x, double y, double delta) {
        headless.mouseMove(next(), x, y);
        headless.mouseWheel(next(), delta);
        frames();
    }
};

// Key codes of the framework.
namespace keys {
constexpr int BACKSPACE = 8, ENTER = 13, ESCAPE = 27, END = 35, HOME = 36, LEFT = 37, RIGHT = 39, DELETE = 46,
              C = 67, V = 86;
}

// Two tab boxes placed as the chart editor places them (680, 20, 300 × 400 and 680, 420,
// 300 × 200, scroll factor (0, 0)); page content starts 20 pixels below a box's top.
struct EditorPanels {
    Ref<NxUITabMenu> box, options;
    Ref<NxUI> song, section, note, assets, optionsPage, events;
    Ref<NxUIInputText> songName, eventName, eventValue;
    Ref<NxUICheckBox> voices, hitsounds;
    Ref<NxUINumericStepper> speed, bpm;
    Ref<NxUIDropDownMenu> player1;
    std::vector<std::string> log; // the widgets' own actions

    static constexpr double BOX_X = 680, BOX_PAGE_Y = 40, OPTIONS_PAGE_Y = 440;

    void build(KitState& state);
};

class KitTest : public TextFixture {};
