#pragma once
// The key-binding menu opened over a running headless game: the generated pack's default and
// shared libraries (for the menu sounds), the store holding the default bindings with the
// kill key on K, player one's controls bound from it, saves in a temporary folder and one
// scriptable pad. Each frame is one step at 120 a second.

#include <filesystem>
#include <optional>

#include "nexus/NxG.h"
#include "nexus/tweens/NxTween.h"
#include "nexus/tweens/NxTweenManager.h"
#include "source/KeyBindMenu.h"
#include "source/KeyBinds.h"
#include "source/PlayerSettings.h"
#include "tests/nexus/input/gamepad/ScriptedPads.h"
#include "tests/source/InputScreenFixture.h"

class KeyBindMenuFixture : public InputScreenFixture {
public:
    // The store, reachable from the cases' lambdas.
    ScratchStore& settings() { return store; }
    ScriptedPads pads;
    Ref<KeyBindMenu> menu;

    void SetUp() override {
        startWith({{"leftBind", "A"},
                   {"downBind", "S"},
                   {"upBind", "W"},
                   {"rightBind", "D"},
                   {"gpleftBind", "DPAD_LEFT"},
                   {"gpdownBind", "DPAD_DOWN"},
                   {"gpupBind", "DPAD_UP"},
                   {"gprightBind", "DPAD_RIGHT"},
                   {"killBind", "K"}});
    }
    void release() override {
        menu = nullptr;
        for (int id : std::vector<int>(pads.connected))
            pads.disconnect(id);
    }

    // Opens a new menu over the game's state and runs the step that creates it.
    void open() {
        menu = make<KeyBindMenu>();
        NxG::get_state()->openSubState(menu);
        frame();
    }
    void hold(Int key) { h->headless.keyDown(h->headless.nextFrameTime(), key); }
    void pressButton(int pad, app::gamepad::Button button) {
        pads.button(pad, button, true);
        frame();
        pads.button(pad, button, false);
        frame();
    }

    Bool closed() const { return NxG::get_state()->subState != menu; }
    // A key of the engine's save as its file on disk holds it now.
    static rt::Dynamic onDisk(const std::string& key) {
        display::SharedObject::dropCache();
        return display::SharedObject::getLocal(NxG::save->name.value_or("nexus"), NxG::save->path)
            ->data.get(key);
    }
    std::string rows() const { return menu->keyTextDisplay->text; }
};
