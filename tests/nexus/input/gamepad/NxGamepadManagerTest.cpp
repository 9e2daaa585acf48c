// The gamepad manager following scripted devices: models from names, ids and slots as
// devices come and go, queries over all gamepads, and its place in the game loop.

#include <gtest/gtest.h>

#include "nexus/NxState.h"
#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/gamepad/NxGamepadManager.h"
#include "nexus/input/gamepad/lists/NxGamepadButtonList.h"
#include "nexus/input/gamepad/mappings/XInputMapping.h"
#include "tests/nexus/GameHarness.h"
#include "tests/nexus/input/gamepad/ScriptedPads.h"

using ID = NxGamepadInputID;
using app::gamepad::Axis;
using app::gamepad::Button;
using Model = NxGamepadModel;

namespace {

// A manager together with the gamepads its signals have reported, in order of arrival. The
// listeners are attached after the manager is built, so pads it finds during its own construction
// are not in these vectors.
struct Manager {
    Ref<NxGamepadManager> manager = make<NxGamepadManager>();
    std::vector<Ref<NxGamepad>> connected, disconnected;

    Manager() {
        // Both listeners capture this, so a Manager has to stay where it was built; a copy would
        // leave them writing into the old one.
        manager->deviceConnected->add([this](Ref<NxGamepad> g) { connected.push_back(g); });
        manager->deviceDisconnected->add([this](Ref<NxGamepad> g) {
            // The signal goes out before the flag is cleared, so a listener can still read the
            // pad's state. Once the disconnect has finished, connected is false.
            EXPECT_TRUE(g->connected) << "still readable";
            disconnected.push_back(g);
        });
    }
    // The destructor body runs before the members go away, so a signal sent while the manager is
    // being destroyed still finds the vectors alive.
    ~Manager() { manager->destroy(); }
};

} // namespace

TEST(NxGamepadManager, ModelsAreGuessedFromDeviceNames) {
    // Case and separators do not matter, so "XBOX_360" is XINPUT. When several patterns fit, their
    // order decides: "Xbox 360 Wireless Controller" is PS4 because "Wireless Controller" wins over
    // "Xbox 360". A missing name and an empty one are both UNKNOWN.
    const std::vector<std::pair<std::optional<std::string>, Model>> names = {
        {"Xbox 360 Wireless Controller", Model::PS4},
        {"XBOX_360", Model::XINPUT},
        {"Xbox One Controller", Model::UNKNOWN},
        {"Nintendo Switch Joy-Con (L)", Model::SWITCH_JOYCON_LEFT},
        {"Joy-Con (R)", Model::SWITCH_JOYCON_RIGHT},
        {"Joy-Con L+R", Model::SWITCH_PRO},
        {"OUYA Game Controller", Model::OUYA},
        {"Logitech Dual Action", Model::LOGITECH},
        {"Nintendo RVL-CNT-01-TR", Model::WII_REMOTE},
        {"Mayflash Wiimote PC Adapter", Model::MAYFLASH_WII_REMOTE},
        {"MFi Gamepad", Model::MFI},
        {"", Model::UNKNOWN},
        {std::nullopt, Model::UNKNOWN},
    };
    for (const auto& [name, model] : names)
        EXPECT_EQ(NxGamepadManager::getModelFromDeviceName(name), model) << name.value_or("(null)");
}

TEST(NxGamepadManager, WithoutPadsEverythingIsEmpty) {
    Manager m;
    auto& g = *m.manager;
    EXPECT_EQ(g.get_numActiveGamepads(), 0);
    EXPECT_EQ(g.firstActive, nullptr);
    EXPECT_EQ(g.lastActive, nullptr);
    EXPECT_EQ(g.getFirstActiveGamepad(), nullptr);
    EXPECT_EQ(g.getByID(0), nullptr);
    EXPECT_EQ(g.getByID(-1), nullptr);
    // NONE is false here too. It means that some pad has nothing pressed, and without pads there
    // is none to say so.
    for (Int id : {ID::ANY, ID::NONE, ID::A})
        for (auto state : {NxInputState::PRESSED, NxInputState::RELEASED})
            EXPECT_FALSE(g.anyHasState(id, state)) << id;
    g.removeByID(3); // nothing there
    g.update();
    // An id past the next slot would grow the table to any size.
    EXPECT_EQ(g.createByID(1 << 30, NxGamepadModel::XINPUT), nullptr);
    // Neither the queries, the removal of an absent id nor the refused creation may leave a slot
    // behind.
    EXPECT_TRUE(g._gamepads->empty());
}

TEST(NxGamepadManager, SlotsAndIdsAsPadsComeAndGo) {
    ScriptedPads pads;
    Manager m;
    auto& g = *m.manager;
    pads.connect(1, "first");
    pads.connect(2, "Wireless Controller");
    // Gamepad ids count from 0 in the order of connecting and have nothing to do with the device
    // numbers: device 1 has id 0 and device 2 has id 1.
    auto first = g.getByID(0), second = g.getByID(1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(g.firstActive, first);
    EXPECT_EQ(g.lastActive, second);
    EXPECT_EQ(second->model, Model::PS4);

    // Removing device 1 empties slot 0 but moves nobody: the second pad keeps id 1, so ids that
    // callers have stored stay valid.
    pads.disconnect(1);
    EXPECT_EQ(m.disconnected, std::vector<Ref<NxGamepad>>{first});
    EXPECT_FALSE(first->connected);
    EXPECT_EQ(g.get_numActiveGamepads(), 1);
    EXPECT_EQ(g.getByID(0), nullptr);
    EXPECT_EQ(g.getByID(1), second);
    EXPECT_EQ(g.firstActive, nullptr) << "not moved to the remaining pad";
    EXPECT_EQ(g.lastActive, second);

    // The new device now stands where the second one stood in the service's list; it must
    // not take over the second gamepad.
    pads.connect(3, "third");
    auto third = g.getByID(0);
    ASSERT_TRUE(third);
    EXPECT_NE(third, second);
    EXPECT_EQ(third->id, 0) << "the first id no connected gamepad holds";
    EXPECT_EQ(third->model, Model::UNKNOWN);
    EXPECT_EQ(second->model, Model::PS4);
    EXPECT_EQ(g.get_numActiveGamepads(), 2);
    // firstActive was null since the first pad left, so the next pad to connect fills it, although
    // the second pad has been connected for longer.
    EXPECT_EQ(g.firstActive, third);

    pads.button(2, Button::A, true);
    g.update();
    EXPECT_TRUE(second->justPressed->get_A()) << "the second pad is still read";
    EXPECT_FALSE(third->pressed->get_A());
    // This is a search, unlike the firstActive field: it takes the lowest id that has input. The
    // third pad has id 0 but is idle, so the answer is the second pad with id 1.
    EXPECT_EQ(g.getFirstActiveGamepad(), second);
    pads.button(3, Button::B, true);
    g.update();
    EXPECT_EQ(g.getFirstActiveGamepad(), third) << "the lowest id with input";

    // Ids and devices are crossed by now, with device 2 at id 1 and device 3 at id 0, so a removal
    // that went by list position could take the wrong pad.
    pads.disconnect(2);
    EXPECT_EQ(m.disconnected.back(), second) << "its own gamepad goes with it";
    EXPECT_EQ(g.getByID(0), third);
}

TEST(NxGamepadManager, PadsPresentAtStartAreAddedTwice) {
    ScriptedPads pads;
    pads.connect(1, "a");
    pads.connect(2, "b");
    Manager m; // the signal listeners come after construction: count the re-add below
    auto& g = *m.manager;
    EXPECT_EQ(g.get_numActiveGamepads(), 2);
    EXPECT_EQ(g.lastActive, g.getByID(1));

    // A second manager over the same two devices, with its listener attached before the device is
    // added again. It is destroyed by hand below because no Manager wraps it.
    auto again = make<NxGamepadManager>();
    std::vector<Int> ids;
    again->deviceConnected->add([&ids](Ref<NxGamepad> pad) { ids.push_back(pad->id); });
    again->addGamepad(ScriptedPads::device(1));
    // The connected signal fires again for a pad that was already there, so listeners have to cope
    // with seeing the same gamepad twice.
    EXPECT_EQ(ids, std::vector<Int>{0}) << "re-adding a known device reuses its gamepad";
    EXPECT_EQ(again->get_numActiveGamepads(), 2);
    again->destroy();
}

// The platform already delivers these pads in its standard layout, so their own tables would
// misread them. Button A arrives as raw 6, which is A for XInput but the left trigger in the
// Logitech table. The guess from the name is still kept in detectedModel.
TEST(NxGamepadManager, ControllersInThePlatformLayoutAreReadAsXInput) {
    ScriptedPads pads;
    Manager m;
    const std::vector<std::pair<std::string, Model>> names = {
        {"Logitech F310", Model::LOGITECH},
        {"OUYA Game Controller", Model::OUYA},
        {"Nintendo RVL-CNT-01", Model::WII_REMOTE},
        {"Mayflash Wiimote PC Adapter", Model::MAYFLASH_WII_REMOTE},
    };
    int device = 1;
    for (const auto& [name, model] : names) {
        SCOPED_TRACE(name);
        pads.connect(device, name);
        // The pad that connected last is the one just added. Earlier pads stay connected, which is
        // why each name gets its own device number.
        auto pad = m.manager->lastActive;
        ASSERT_TRUE(pad);
        EXPECT_EQ(pad->model, Model::XINPUT);
        EXPECT_EQ(pad->detectedModel, model);
        EXPECT_TRUE(std::dynamic_pointer_cast<XInputMapping>(pad->mapping));
        pads.button(device, Button::A, true);
        pads.axis(device, Axis::LeftY, 0.9);
        m.manager->update();
        EXPECT_TRUE(pad->pressed->get_A());
        // A positive y is down, which is raw 22 in the XInput table. The plain Wii remote table
        // has the d-pad's up at 22, so the DPAD_UP check below would catch that table being used.
        EXPECT_TRUE(pad->pressed->get_LEFT_STICK_DIGITAL_DOWN());
        EXPECT_FALSE(pad->pressed->get_DPAD_UP());
        ++device;
    }
    pads.connect(9, "Wireless Controller");
    EXPECT_EQ(m.manager->lastActive->model, Model::PS4) << "models whose tables fit are kept";
}

// The question goes to each pad in turn and one yes is enough. A pad whose model lacks the input
// says no for every state, RELEASED included.
TEST(NxGamepadManager, AnyHasStateLooksAtEveryPad) {
    ScriptedPads pads;
    Manager m;
    auto& g = *m.manager;
    pads.connect(1, "a");
    pads.connect(2, "Joy-Con (L)");
    pads.button(1, Button::A, true);
    pads.button(2, Button::A, true);
    g.update();
    EXPECT_TRUE(g.anyHasState(ID::A, NxInputState::JUST_PRESSED));
    EXPECT_TRUE(g.anyHasState(ID::ANY, NxInputState::PRESSED));
    EXPECT_FALSE(g.anyHasState(ID::NONE, NxInputState::PRESSED)) << "both pads have a pressed button";
    EXPECT_TRUE(g.anyHasState(ID::DPAD_UP, NxInputState::RELEASED)) << "the Joy-Con lacks it, pad a has it";
    EXPECT_FALSE(g.anyHasState(ID::GUIDE, NxInputState::RELEASED)) << "neither model has it";
    pads.button(1, Button::A, false);
    g.update();
    // Pad 2 still holds A, but pad 1 is now clear, and that is enough: NONE means that at least
    // one pad has nothing pressed, not that all are idle.
    EXPECT_TRUE(g.anyHasState(ID::NONE, NxInputState::PRESSED));
    EXPECT_FALSE(g.anyHasState(ID::BACK, NxInputState::PRESSED));
}

TEST(NxGamepadManager, TheGameLoopUpdatesAndFocusLossResetsEveryPad) {
    GameHarness h;
    h.start(&NxState::staticClass());
    auto gamepads = NxG::gamepads;
    ASSERT_TRUE(gamepads);
    EXPECT_EQ(NxG::inputs->list.back(), gamepads) << "listed last";
    h.headless.gamepadAdded(h.headless.nextFrameTime(), 4, "a");
    h.headless.gamepadAdded(h.headless.nextFrameTime(), 5, "b");
    h.headless.gamepadButton(h.headless.nextFrameTime(), 4, Button::Start, true);
    // The trigger is an analog axis; pulled fully to 1 it also counts as the button RIGHT_TRIGGER,
    // which is checked below.
    h.headless.gamepadAxis(h.headless.nextFrameTime(), 5, Axis::TriggerRight, 1);
    h.headless.runFrames(3);
    auto a = gamepads->getByID(0), b = gamepads->getByID(1);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->pressed->get_START());
    EXPECT_TRUE(b->pressed->get_RIGHT_TRIGGER());

    // The stage is told directly and no frame runs until the last ANY check, so the cleared state
    // comes from the focus loss itself and not from a fresh read of the devices.
    h.stage->onFocusLost();
    EXPECT_FALSE(a->pressed->get_ANY());
    EXPECT_FALSE(b->pressed->get_ANY());
    h.stage->onFocusGained({});
    EXPECT_FALSE(a->pressed->get_ANY()) << "regaining the focus changes nothing";

    h.headless.gamepadRemoved(h.headless.nextFrameTime(), 4);
    h.headless.gamepadRemoved(h.headless.nextFrameTime(), 5);
    // One frame is enough for the scripted removals to reach the manager.
    h.headless.runFrames(1);
    EXPECT_EQ(gamepads->get_numActiveGamepads(), 0);
}

// A reset (a screen switch) lets go of every button, but a button held through it is still down
// for the device, which the pad reads each step: it is no new press until it goes up and down
// again, whether a step read it before the reset or not, and whether the up and the new down
// come in one step or two. A trigger read as a button waits the same.
TEST(NxGamepadManager, AButtonHeldThroughAResetIsNoPressUntilItGoesUpAndDownAgain) {
    const struct {
        const char* name;
        // readBeforeReset tells whether an update saw the press before the reset. With
        // upAndDownInOneStep no update runs between release and new press, so every read finds the
        // button down and only the release in between marks the press as new.
        bool readBeforeReset, upAndDownInOneStep, trigger;
    } cases[] = {
        {"read, then up and down", true, false, false},
        {"not read yet", false, false, false},
        {"up and down between two reads", true, true, false},
        {"a trigger", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        ScriptedPads pads;
        pads.connect(1, "pad");
        const Ref<NxGamepad> pad = m.manager->getByID(0);
        ASSERT_TRUE(pad);
        // Both kinds of input go through one helper, so every case runs the same steps: the
        // trigger moves between 0 and 1 where the button goes up and down.
        auto hold = [&](bool down) {
            c.trigger ? pads.axis(1, Axis::TriggerRight, down ? 1 : 0) : pads.button(1, Button::A, down);
        };
        auto justPressed = [&] {
            return c.trigger ? pad->justPressed->get_RIGHT_TRIGGER() : pad->justPressed->get_A();
        };
        auto pressed = [&] { return c.trigger ? pad->pressed->get_RIGHT_TRIGGER() : pad->pressed->get_A(); };
        hold(true);
        if (c.readBeforeReset) {
            m.manager->update();
            ASSERT_TRUE(justPressed());
        }
        m.manager->reset();
        // Three updates, because the block must last as long as the button is held and not wear
        // off after the first read.
        for (int i = 0; i < 3; ++i) {
            m.manager->update();
            EXPECT_FALSE(pressed()) << "step " << i << " after the reset";
        }
        hold(false);
        if (!c.upAndDownInOneStep) {
            m.manager->update();
            EXPECT_FALSE(pressed());
        }
        hold(true);
        m.manager->update();
        // The block ends with the release: the new press is reported as just pressed, like any
        // first press.
        EXPECT_TRUE(justPressed()) << "pressed again";
    }
}
