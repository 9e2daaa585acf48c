/*
 * Turns the platform's device events into gamepad objects and passes each engine step, reset and
 * loss of focus on to them. An arrival runs from onDeviceAdded through addGamepad, which picks an
 * id and a model, to createByID, which files the gamepad in both tables; a departure runs through
 * removeGamepad to removeByID, which empties both entries. construct has to come first, since it
 * makes the tables and signals the other methods work on, and destroy takes out the listeners that
 * construct put in.
 */
#include "nexus/input/gamepad/NxGamepadManager.h"

#include <algorithm>

#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/util/NxDestroyUtil.h"
#include "platform/display/GameInput.h"

using display::GameInput;
using display::GameInputDevice;
using display::GameInputEvent;

// Made during static initialisation and shared by every manager. The const fixes the pointer only,
// so listeners can still be added to the service.
const Ref<GameInput> NxGamepadManager::_gameInput = make<GameInput>();

namespace {

// The listeners are lambdas, which cannot be compared with each other, so each is registered under
// a key built from the manager and a method. destroy builds the key from the same pair to find the
// listener again.
display::ListenerKey addedKey(const NxGamepadManager* manager) {
    return display::ListenerKey::of(manager, &NxGamepadManager::onDeviceAdded);
}

display::ListenerKey removedKey(const NxGamepadManager* manager) {
    return display::ListenerKey::of(manager, &NxGamepadManager::onDeviceRemoved);
}

} // namespace

// Needs an object already owned by a shared pointer: shared_from_this throws otherwise, so this
// work cannot move into a C++ constructor.
void NxGamepadManager::construct() {
    // Tables and signals come before the listeners, because a listener may be called while it is
    // being added and addGamepad then uses both.
    _activeGamepads = rt::newArray<Ref<NxGamepad>>();
    _gamepads = rt::newArray<Ref<NxGamepad>>();
    deviceConnected = make<NxSignal1<Ref<NxGamepad>>>();
    deviceDisconnected = make<NxSignal1<Ref<NxGamepad>>>();
    firstActive = lastActive = nullptr;
    globalDeadZone.reset();
    // The service outlives the manager, which may go without destroy: weak listeners.
    std::weak_ptr<NxGamepadManager> weak = std::static_pointer_cast<NxGamepadManager>(shared_from_this());
    _gameInput->addEventListener(GameInputEvent::DEVICE_ADDED, addedKey(this), [weak](display::Event& e) {
        // The lock holds the manager for the length of the call; once the manager is gone it
        // yields null and the event is dropped.
        if (auto self = weak.lock()) self->onDeviceAdded(e);
    });
    _gameInput->addEventListener(GameInputEvent::DEVICE_REMOVED, removedKey(this), [weak](display::Event& e) {
        if (auto self = weak.lock()) self->onDeviceRemoved(e);
    });
    // A device the listener has already taken in passes through here a second time. idForDevice
    // then finds its gamepad, so the table gets no second entry, though deviceConnected is
    // dispatched again.
    for (Int i = 0; i < GameInput::get_numDevices(); ++i)
        addGamepad(GameInput::getDeviceAt(i));
}

void NxGamepadManager::destroy() {
    _gamepads = NxDestroyUtil::destroyArray(_gamepads);
    firstActive = lastActive = nullptr;
    _gameInput->removeEventListener(GameInputEvent::DEVICE_ADDED, addedKey(this));
    _gameInput->removeEventListener(GameInputEvent::DEVICE_REMOVED, removedKey(this));
}

void NxGamepadManager::reset() {
    // Each turn tests the table again and copies the Ref, so a gamepad stays alive through its own
    // call even if that call takes it out of the table. update and onFocusLost walk the table in
    // the same way.
    for (size_t i = 0; _gamepads && i < _gamepads->size(); ++i)
        if (Ref<NxGamepad> gamepad = (*_gamepads)[i]) gamepad->resetHeld();
}

void NxGamepadManager::update() {
    for (size_t i = 0; _gamepads && i < _gamepads->size(); ++i)
        if (Ref<NxGamepad> gamepad = (*_gamepads)[i]) gamepad->update();
}

// Stops at the first gamepad that reports an edge; false when the table is missing or holds only
// gaps.
bool NxGamepadManager::edgesToShow() const {
    for (size_t i = 0; _gamepads && i < _gamepads->size(); ++i)
        if (Ref<NxGamepad> gamepad = (*_gamepads)[i]; gamepad && gamepad->edgesToShow()) return true;
    return false;
}

void NxGamepadManager::onFocusLost() {
    // As a switch, but keeping what the player did before the focus went: a button still down
    // when the focus comes back is the same hold, no press for the screen then shown. The pad
    // reads its device at every step, so a button let go while another window had the focus
    // waits no longer than that step.
    for (size_t i = 0; _gamepads && i < _gamepads->size(); ++i)
        if (Ref<NxGamepad> gamepad = (*_gamepads)[i]) gamepad->letGo();
}

// Called for both device events and the start-up loop, so it has to accept the same device more
// than once.
void NxGamepadManager::addGamepad(const Ref<GameInputDevice>& device) {
    if (!device) return;
    // Comes before the checks below, so a device is enabled even when no gamepad is made for it.
    device->enabled = true;
    // The index serves only as a test that the service still lists the device; the gamepad's id
    // comes from idForDevice.
    if (findGamepadIndex(device) < 0 || !_gamepads) return;
    Ref<NxGamepad> gamepad = createByID(idForDevice(device), getModelFromDeviceName(device->name));
    // The device is set before the dispatch, so listeners get a gamepad that already has it. Later
    // calls of idForDevice and removeGamepad recognise the gamepad by this pointer.
    gamepad->_device = device;
    deviceConnected->dispatch1(gamepad);
}

// One pass looks for the device and remembers the first gap. With a table of A, gap, C, the device
// of C gives 2 and a new device gives 1; with A, B and no gap, a new device gives 2, the table's
// size, which createByID accepts as the next entry. The caller must have checked that the table
// exists.
Int NxGamepadManager::idForDevice(const Ref<GameInputDevice>& device) const {
    Int free = -1;
    for (size_t i = 0; i < _gamepads->size(); ++i) {
        const Ref<NxGamepad>& gamepad = (*_gamepads)[i];
        // A match wins over a gap seen earlier, so a known device never moves to a lower id.
        if (gamepad && gamepad->_device == device) return static_cast<Int>(i);
        if (!gamepad && free < 0) free = static_cast<Int>(i);
    }
    return free >= 0 ? free : static_cast<Int>(_gamepads->size());
}

void NxGamepadManager::removeGamepad(const Ref<GameInputDevice>& device) {
    if (!device) return;
    for (size_t i = 0; _gamepads && i < _gamepads->size(); ++i) {
        // This refers to the table's own entry, which removeByID empties, so it must not be read
        // after that call.
        const Ref<NxGamepad>& gamepad = (*_gamepads)[i];
        if (gamepad && gamepad->_device == device) removeByID(static_cast<Int>(i));
    }
}

// An example of the clash: raw id 1 is A in the Logitech layout but the left stick's y axis in the
// platform's, so the Logitech table would read an axis as a button.
Bool NxGamepadManager::readsOtherControls(NxGamepadModel model) {
    return model == NxGamepadModel::LOGITECH || model == NxGamepadModel::OUYA ||
           model == NxGamepadModel::WII_REMOTE || model == NxGamepadModel::MAYFLASH_WII_REMOTE;
}

// For an id already in use the existing gamepad is returned and the model is ignored; it still
// becomes lastActive. With a table of size 2, ids 0 to 2 are accepted and 3 gives null.
Ref<NxGamepad> NxGamepadManager::createByID(Int id, NxGamepadModel model) {
    // The table grows to the id: an id past the next free slot would leave a hole of any size.
    if (id < 0 || !_gamepads || static_cast<size_t>(id) > _gamepads->size()) return nullptr;
    const size_t index = static_cast<size_t>(id);
    Ref<NxGamepad> gamepad = index < _gamepads->size() ? (*_gamepads)[index] : nullptr;
    if (!gamepad) {
        gamepad = make<NxGamepad>(id, std::static_pointer_cast<NxGamepadManager>(shared_from_this()), model);
        // detectedModel keeps the guess.
        if (readsOtherControls(model)) gamepad->set_model(NxGamepadModel::XINPUT);
        if (index >= _gamepads->size()) _gamepads->resize(index + 1);
        (*_gamepads)[index] = gamepad;
        // The first empty slot is reused before the list grows, so the other gamepads keep their
        // slot numbers. Slot and id can differ: with both tables holding two gaps, createByID for
        // id 1 fills slot 0.
        auto slot = std::find(_activeGamepads->begin(), _activeGamepads->end(), nullptr);
        if (slot != _activeGamepads->end())
            *slot = gamepad;
        else
            _activeGamepads->push_back(gamepad);
    }
    lastActive = gamepad;
    if (!firstActive) firstActive = gamepad;
    return gamepad;
}

// Does nothing for an id out of range or an empty entry, so removing the same id twice is
// harmless.
void NxGamepadManager::removeByID(Int id) {
    if (id < 0 || !_gamepads || static_cast<size_t>(id) >= _gamepads->size()) return;
    // A copy, not a reference: it keeps the gamepad alive after both tables have let go of it, for
    // the dispatch, the destroy and the comparisons below.
    Ref<NxGamepad> gamepad = (*_gamepads)[static_cast<size_t>(id)];
    if (!gamepad) return;
    (*_gamepads)[static_cast<size_t>(id)] = nullptr;
    auto slot = std::find(_activeGamepads->begin(), _activeGamepads->end(), gamepad);
    // The slot is emptied, not erased, since erasing would shift every later gamepad to a lower
    // slot. Listeners called next no longer find the gamepad in either table, but firstActive and
    // lastActive may still hold it.
    if (slot != _activeGamepads->end()) *slot = nullptr;
    deviceDisconnected->dispatch1(gamepad); // the gamepad is still readable here
    NxDestroyUtil::destroy(gamepad);
    if (lastActive == gamepad) lastActive = nullptr;
    if (firstActive == gamepad) firstActive = nullptr;
}

// Compares pointers, so two controllers with the same name stay distinct.
Int NxGamepadManager::findGamepadIndex(const Ref<GameInputDevice>& device) {
    if (!device) return -1;
    for (Int i = 0; i < GameInput::get_numDevices(); ++i)
        if (GameInput::getDeviceAt(i) == device) return i;
    return -1;
}

// The first matching test wins, so the order counts: a name with both "logitech" and "xinput"
// gives LOGITECH. A missing name and one that matches nothing both give UNKNOWN.
NxGamepadModel NxGamepadManager::getModelFromDeviceName(const std::optional<std::string>& name) {
    if (!name) return NxGamepadModel::UNKNOWN;
    std::string text;
    text.reserve(name->size());
    // Dropping hyphens and underscores and lowering ASCII capitals lets one pattern cover several
    // spellings: "Joy-Con (L)" becomes "joycon (l)". Patterns below must therefore be lower case
    // and free of both characters, while spaces have to match exactly.
    for (char c : *name) {
        if (c == '-' || c == '_') continue;
        text.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    auto has = [&text](const char* part) { return text.find(part) != std::string::npos; };
    if (has("ouya")) return NxGamepadModel::OUYA;
    if (has("wireless controller")) return NxGamepadModel::PS4;
    if (has("ps4")) return NxGamepadModel::PS4;
    if (has("logitech")) return NxGamepadModel::LOGITECH;
    if (has("xbox") && has("360")) return NxGamepadModel::XINPUT;
    if (has("xinput")) return NxGamepadModel::XINPUT;
    if (has("nintendo rvlcnt01tr")) return NxGamepadModel::WII_REMOTE;
    if (has("nintendo rvlcnt01")) return NxGamepadModel::WII_REMOTE;
    if (has("mayflash wiimote pc adapter")) return NxGamepadModel::MAYFLASH_WII_REMOTE;
    // A joined pair of Joy-Cons counts as a Pro controller; the single ones are told apart by the
    // letter in brackets.
    if (has("pro controller") || has("joycon l+r")) return NxGamepadModel::SWITCH_PRO;
    if (has("joycon (l)")) return NxGamepadModel::SWITCH_JOYCON_LEFT;
    if (has("joycon (r)")) return NxGamepadModel::SWITCH_JOYCON_RIGHT;
    if (has("mfi")) return NxGamepadModel::MFI;
    return NxGamepadModel::UNKNOWN;
}

Ref<NxGamepad> NxGamepadManager::getFirstActiveGamepad() const {
    for (size_t i = 0; _gamepads && i < _gamepads->size(); ++i) {
        const Ref<NxGamepad>& gamepad = (*_gamepads)[i];
        if (gamepad && gamepad->anyInput()) return gamepad;
    }
    return nullptr;
}

// Reads the slot list, not the id table, so the argument is not interchangeable with the id taken
// by createByID and removeByID.
Ref<NxGamepad> NxGamepadManager::getByID(Int slot) const {
    if (!_activeGamepads || slot < 0 || static_cast<size_t>(slot) >= _activeGamepads->size()) return nullptr;
    return (*_activeGamepads)[static_cast<size_t>(slot)];
}

// One gamepad that satisfies the test is enough; without gamepads the answer is false, for NONE
// too.
Bool NxGamepadManager::anyHasState(Int id, NxInputState state) const {
    for (size_t i = 0; _gamepads && i < _gamepads->size(); ++i) {
        const Ref<NxGamepad>& gamepad = (*_gamepads)[i];
        if (!gamepad) continue;
        if (id == NxGamepadInputID::ANY) {
            if (gamepad->anyButton(state)) return true;
        } else if (id == NxGamepadInputID::NONE) {
            // NONE is judged per gamepad: with two connected, one with a button in the state and
            // one without, the answer is true.
            if (!gamepad->anyButton(state)) return true;
        } else if (gamepad->rawHasState(gamepad->mapping->getRawID(id), state)) {
            return true;
        }
    }
    return false;
}

// Counts the entries in use, as the table's size includes the gaps left by removed gamepads.
Int NxGamepadManager::get_numActiveGamepads() const {
    Int count = 0;
    for (size_t i = 0; _gamepads && i < _gamepads->size(); ++i)
        if ((*_gamepads)[i]) ++count;
    return count;
}

// An event of another type fails the cast and is ignored; a null device is turned away in
// addGamepad.
void NxGamepadManager::onDeviceAdded(display::Event& event) {
    if (auto* e = dynamic_cast<GameInputEvent*>(&event)) addGamepad(e->device);
}

void NxGamepadManager::onDeviceRemoved(display::Event& event) {
    if (auto* e = dynamic_cast<GameInputEvent*>(&event)) removeGamepad(e->device);
}

RT_REFLECT(NxGamepadManager, "nexus.input.gamepad.NxGamepadManager", rt::Object) {
    r.field("firstActive", &NxGamepadManager::firstActive);
    r.field("lastActive", &NxGamepadManager::lastActive);
    r.computed("numActiveGamepads", &NxGamepadManager::get_numActiveGamepads, nullptr);
    r.field("globalDeadZone", &NxGamepadManager::globalDeadZone);
    r.method("getFirstActiveGamepad", &NxGamepadManager::getFirstActiveGamepad);
    r.method("getByID", &NxGamepadManager::getByID);
    r.method("anyHasState", &NxGamepadManager::anyHasState);
}
