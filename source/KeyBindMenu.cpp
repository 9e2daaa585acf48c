// Sections: construction and screen, help line and rows, update by state, bindings, save and
// leaving, reflection.
#include "source/KeyBindMenu.h"

#include <algorithm>

#include "nexus/NxG.h"
#include "nexus/input/gamepad/NxGamepad.h"
#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/gamepad/NxGamepadManager.h"
#include "nexus/input/gamepad/lists/NxGamepadButtonList.h"
#include "nexus/input/gamepad/mappings/NxGamepadMapping.h"
#include "nexus/input/keyboard/NxKey.h"
#include "nexus/input/keyboard/NxKeyList.h"
#include "nexus/input/keyboard/NxKeyboard.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/tweens/NxEase.h"
#include "nexus/tweens/NxTween.h"
#include "nexus/util/NxSave.h"
#include "runtime/Error.h"
#include "runtime/Text.h"
#include "source/Controls.h"
#include "source/KeyBinds.h"
#include "source/Paths.h"
#include "source/PlayerSettings.h"
#include "source/TweenRecords.h"

namespace {

constexpr const char* kKeyBindKeys[] = {"leftBind", "downBind", "upBind", "rightBind"};
constexpr const char* kPadBindKeys[] = {"gpleftBind", "gpdownBind", "gpupBind", "gprightBind"};

// A saved binding as text; anything but a string (a broken save) counts as missing, so that
// create gives the row its default.
KeyBindMenu::Binding savedBinding(const char* key) {
    const rt::Dynamic value = NxG::save ? NxG::save->data.get(key) : rt::Dynamic();
    if (value.isString()) return value.asString();
    if (!value.isNull()) TRACE("Bad binding in ", key, ": ", rt::traceText(value));
    return std::nullopt;
}

rt::Dynamic bindingValue(const KeyBindMenu::Binding& binding) {
    return binding ? rt::Dynamic(*binding) : rt::Dynamic();
}

rt::Dynamic alphaTo(Float alpha) {
    rt::Dynamic values = rt::Dynamic::record();
    values.set("alpha", alpha);
    return values;
}

void fadeTo(const Ref<NxSprite>& sprite, Float alpha, Float duration, std::function<void()> done = nullptr) {
    NxTween::tween(rt::Dynamic(Ref<rt::Object>(sprite)), alphaTo(alpha), duration,
                   TweenRecords::options(&NxEase::expoInOut, std::move(done)));
}

NxKeyList* keysJustPressed() {
    return NxG::keys && NxG::keys->justPressed ? NxG::keys->justPressed.get() : nullptr;
}

NxGamepad* bindingPad() {
    return NxG::gamepads ? NxG::gamepads->lastActive.get() : nullptr;
}

} // namespace

// ---- construction and screen ----

void KeyBindMenu::construct(std::optional<NxColor> bgColor) {
    for (const char* key : kKeyBindKeys)
        keys.push_back(savedBinding(key));
    for (const char* key : kPadBindKeys)
        gpKeys.push_back(savedBinding(key));
    NxSubState::construct(bgColor.value_or(NxColor()));
}

void KeyBindMenu::create() {
    // A store the menu did not write (an older version's, one edited by hand) may leave a row
    // without a key or give one key to two actions; the rows shown are mended, and leaving saves
    // them.
    if (KeyBinds::mend(keys, false)) TRACE("Key bindings mended: a key pressed two actions or none");
    if (KeyBinds::mend(gpKeys, true)) TRACE("Gamepad bindings mended: a button pressed two actions or none");

    auto styled = [](Float y, const std::string& text, Int size) {
        auto field = make<NxText>(-10, y, 1280, text, 72);
        field->scrollFactor->set(0, 0);
        field->setFormat(std::string("VCR OSD Mono"), size, NxColor(0xFFFFFFFFu), std::string("center"),
                         NxTextBorderStyle::OUTLINE, NxColor(0xFF000000u));
        field->set_borderSize(2);
        field->set_borderQuality(3);
        return field;
    };

    keyTextDisplay = styled(0, "", 42);

    blackBox = make<NxSprite>(0, 0);
    blackBox->makeGraphic(NxG::width, NxG::height, NxColor(0xFF000000u));
    add(blackBox);

    infoText = styled(580, helpLine(), 24);
    infoText->set_alpha(0);
    infoText->screenCenter(NxAxes::X);
    add(infoText);

    add(keyTextDisplay);

    blackBox->set_alpha(0);
    keyTextDisplay->set_alpha(0);

    fadeTo(keyTextDisplay, 1, 1);
    fadeTo(infoText, 1, 1.4);
    fadeTo(blackBox, 0.7, 1);

    textUpdate();
}

// ---- help line and rows ----

// The words name what each key does: both save, and Backspace (the right trigger on the pad)
// also puts the keyboard keys back to A, S, W, D first.
std::string KeyBindMenu::helpLine() {
    const bool pad = KeyBinds::gamepad;
    std::string line = "Current Mode: ";
    line += pad ? "GAMEPAD" : "KEYBOARD";
    line += ". Press TAB to switch\n(";
    line += pad ? "LEFT Trigger" : "Escape";
    line += " to save, ";
    line += pad ? "RIGHT Trigger" : "Backspace";
    line += " to reset the keyboard keys. ";
    if (pad) line += "START To change a keybind";
    line += ")";
    return line;
}

std::string KeyBindMenu::helpText() const {
    std::string line = helpLine() + "\n";
    if (!lastKey.empty())
        line += lastKey + (lastKeyUse ? " is kept for " + *lastKeyUse + "!" : " is blacklisted!");
    return line;
}

void KeyBindMenu::textUpdate() {
    if (!keyTextDisplay) return;
    std::string text = "\n\n";
    for (size_t i = 0; i < keyText.size(); ++i) {
        text += Int(i) == curSelected ? "> " : "  ";
        text += keyText[i] + ": ";
        if (KeyBinds::gamepad) {
            const std::string shown = gpKeys[i].value_or("null");
            text += shown + "\n";
            TRACE(shown);
        } else {
            const std::string shown = keys[i].value_or("null");
            if (shown != keyText[i]) text += shown + " / ";
            text += keyText[i] + " ARROW\n";
        }
    }
    keyTextDisplay->set_text(text);
    keyTextDisplay->screenCenter();
}

// ---- update by state ----

void KeyBindMenu::update(Float elapsed) {
    if (frames <= 10) ++frames;
    if (infoText) infoText->set_text(helpText());

    if (state == "input")
        updateInput();
    else if (state == "select")
        updateSelect();
    else if (state == "waiting")
        updateWaiting();

    if (NxKeyList* keysDown = keysJustPressed(); keysDown && keysDown->get_ANY()) textUpdate();
    takeKeyboard(state == "waiting");
    NxSubState::update(elapsed);
}

void KeyBindMenu::destroy() {
    takeKeyboard(false);
    NxSubState::destroy();
}

void KeyBindMenu::takeKeyboard(Bool take) {
    if (take == keyboardTaken) return;
    keyboardTaken = take;
    NxKeyboard::textFocus = take;
}

void KeyBindMenu::updateSelect() {
    if (NxKeyList* pressed = keysJustPressed()) {
        if (pressed->get_UP()) {
            play("scrollMenu");
            changeItem(-1);
        }
        if (pressed->get_DOWN()) {
            play("scrollMenu");
            changeItem(1);
        }
        if (pressed->get_TAB()) {
            KeyBinds::gamepad = !KeyBinds::gamepad;
            textUpdate();
        }
        if (pressed->get_ENTER()) {
            // Without a pad the gamepad rows could neither take a button nor be restored by
            // the keyboard side of the wait, so no rebinding starts.
            if (KeyBinds::gamepad && !bindingPad()) {
                TRACE("No active gamepad: press TAB for the keyboard bindings");
            } else {
                play("scrollMenu");
                state = "input";
            }
        } else if (pressed->get_ESCAPE()) {
            quit();
        } else if (pressed->get_BACKSPACE()) {
            reset();
        }
    }
    // The keyboard may already have left the menu; nothing more is acted on then.
    if (state == "exiting") return;
    NxGamepad* pad = bindingPad();
    if (!pad || !pad->justPressed) return;
    const auto& buttons = *pad->justPressed;
    if (buttons.get_DPAD_UP()) {
        play("scrollMenu");
        changeItem(-1);
        textUpdate();
    }
    if (buttons.get_DPAD_DOWN()) {
        play("scrollMenu");
        changeItem(1);
        textUpdate();
    }
    if (buttons.get_START() && frames > 10) {
        play("scrollMenu");
        state = "input";
    } else if (buttons.get_LEFT_TRIGGER()) {
        quit();
    } else if (buttons.get_RIGHT_TRIGGER()) {
        reset();
    }
}

void KeyBindMenu::updateInput() {
    if (KeyBinds::gamepad) {
        if (!bindingPad()) {
            // The pad went away between the choice and this step.
            TRACE("No active gamepad: rebinding cancelled");
            state = "select";
            return;
        }
        tempKey = gpKeys[curSelected];
        gpKeys[curSelected] = "?";
    } else {
        tempKey = keys[curSelected];
        keys[curSelected] = "?";
    }
    textUpdate();
    state = "waiting";
}

void KeyBindMenu::updateWaiting() {
    NxKeyList* pressed = keysJustPressed();
    if (KeyBinds::gamepad) {
        NxGamepad* pad = bindingPad();
        if (!pad) {
            // Lost while waiting: the row gets its binding back and the keyboard rows stay
            // out of it.
            TRACE("No active gamepad: rebinding cancelled");
            gpKeys[curSelected] = tempKey;
            state = "select";
            textUpdate();
            return;
        }
        if (pressed && pressed->get_ESCAPE()) {
            gpKeys[curSelected] = tempKey;
            state = "select";
            play("confirmMenu");
        }
        if (!pad->justPressed) return;
        if (pad->justPressed->get_START()) {
            addKeyGamepad(defaultGpKeys[curSelected]);
            save();
            state = "select";
        } else if (pad->justPressed->get_ANY()) {
            const Int id =
                pad->mapping ? pad->mapping->getID(pad->firstJustPressedRawID()) : NxGamepadInputID::NONE;
            const std::optional<std::string> name = NxGamepadInputID::toString(id);
            TRACE(name.value_or("null"));
            // A button without a name could not be bound again from the save.
            if (!name) return;
            addKeyGamepad(*name);
            save();
            state = "select";
            textUpdate();
        }
        return;
    }
    if (!pressed) return;
    if (pressed->get_ESCAPE()) {
        keys[curSelected] = tempKey;
        state = "select";
        play("confirmMenu");
    } else if (pressed->get_ENTER()) {
        addKey(defaultKeys[curSelected]);
        save();
        state = "select";
    } else if (pressed->get_ANY()) {
        // The key that went down in this step, not the first of those held: a key still
        // held (an arrow, Shift) would otherwise take the binding.
        std::optional<std::string> name;
        if (NxG::keys->_keyListArray)
            for (const auto& input : *NxG::keys->_keyListArray)
                if (input && input->get_justPressed()) {
                    name = NxKey::toString(input->ID);
                    if (name) break;
                }
        if (!name) return;
        addKey(*name);
        save();
        state = "select";
    }
}

void KeyBindMenu::changeItem(Int amount) {
    curSelected = rt::wrapAdd(curSelected, amount);
    if (curSelected > 3) curSelected = 0;
    if (curSelected < 0) curSelected = 3;
}

// ---- bindings ----

void KeyBindMenu::addKey(const std::string& name) {
    std::string listed;
    for (const std::string& entry : blacklist)
        listed += (listed.empty() ? "" : ",") + entry;
    TRACE(listed);
    bool blacklisted = name.find("NUMPAD") != std::string::npos;
    for (const std::string& entry : blacklist)
        blacklisted = blacklisted || entry == name;
    const std::optional<std::string> use =
        blacklisted ? std::nullopt : KeyBinds::keptForRebinding(name, size_t(curSelected), false);
    const Bool refused = blacklisted || use;
    offer(keys, false, name, refused);
    if (refused)
        refuse(name, use);
    else
        lastKey.clear();
}

// A refusal stays on the help line until a keyboard binding succeeds.
void KeyBindMenu::addKeyGamepad(const std::string& name) {
    const Bool blacklisted = name == "START";
    const std::optional<std::string> use =
        blacklisted ? std::nullopt : KeyBinds::keptForRebinding(name, size_t(curSelected), true);
    const Bool refused = blacklisted || use;
    offer(gpKeys, true, name, refused);
    if (refused) refuse(name, use);
}

void KeyBindMenu::refuse(const std::string& name, std::optional<std::string> use) {
    lastKey = name;
    lastKeyUse = std::move(use);
}

void KeyBindMenu::offer(std::vector<Binding>& rows, Bool pad, const std::string& name, Bool refused) {
    const size_t selected = size_t(curSelected);
    if (selected >= rows.size()) return;
    // While waiting the row shows "?" and its key is in tempKey.
    const Binding previous = rows[selected] == "?" ? tempKey : rows[selected];
    if (refused) {
        rows[selected] = previous;
        return;
    }
    std::vector<size_t> displaced;
    for (size_t i = 0; i < rows.size(); ++i)
        if (i != selected && rows[i] && KeyBinds::held({rows[i]}, name, pad)) {
            rows[i] = std::nullopt;
            displaced.push_back(i);
        }
    rows[selected] = name;
    play("scrollMenu");
    // A direction that lost its key gets a key of its own back: its default, or the one the
    // selected row gave up when the default is taken (binding UP to LEFT's A hands LEFT the
    // W that UP had), else the first free one.
    const std::vector<std::string>& defaults = KeyBinds::defaults(pad);
    for (size_t i : displaced) {
        auto free = [&](const Binding& key) {
            return key && KeyBinds::code(*key, pad) != NxKey::NONE && !KeyBinds::keptFor(*key, i, pad) &&
                   !KeyBinds::held(rows, *key, pad);
        };
        const Binding fallback = i < defaults.size() ? Binding(defaults[i]) : std::nullopt;
        if (free(fallback))
            rows[i] = fallback;
        else if (free(previous))
            rows[i] = previous;
        else
            rows[i] = KeyBinds::freeKey(rows, i, pad);
    }
}

// ---- save and leaving ----

void KeyBindMenu::save() {
    if (NxG::save) {
        const rt::Dynamic& data = NxG::save->data;
        if (data.isRecord() || data.isMap()) {
            data.set("upBind", bindingValue(keys[2]));
            data.set("downBind", bindingValue(keys[1]));
            data.set("leftBind", bindingValue(keys[0]));
            data.set("rightBind", bindingValue(keys[3]));
            data.set("gpupBind", bindingValue(gpKeys[2]));
            data.set("gpdownBind", bindingValue(gpKeys[1]));
            data.set("gpleftBind", bindingValue(gpKeys[0]));
            data.set("gprightBind", bindingValue(gpKeys[3]));
        }
        if (!NxG::save->flush()) TRACE("The key bindings could not be written");
    }
    if (PlayerSettings::player1 && PlayerSettings::player1->controls) {
        PlayerSettings::player1->controls->loadKeyBinds();
        KeyBinds::keyCheck(); // the bindings now in use, in the log
    }
}

void KeyBindMenu::reset() {
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = defaultKeys[i];
    quit();
}

void KeyBindMenu::quit() {
    state = "exiting";
    save();
    fadeTo(keyTextDisplay, 0, 1);
    std::weak_ptr<rt::Object> weak = weak_from_this();
    fadeTo(blackBox, 0, 1.1, [weak] {
        if (auto self = std::static_pointer_cast<KeyBindMenu>(weak.lock())) self->close();
    });
    fadeTo(infoText, 0, 1);
}

void KeyBindMenu::play(const std::string& sound) const {
    if (NxG::sound) NxG::sound->play(Paths::sound(sound));
}

// ---- reflection ----

RT_REFLECT(KeyBindMenu, "KeyBindMenu", NxSubState) {
    r.field("keyTextDisplay", &KeyBindMenu::keyTextDisplay);
    r.field("curSelected", &KeyBindMenu::curSelected);
    r.field("blackBox", &KeyBindMenu::blackBox);
    r.field("infoText", &KeyBindMenu::infoText);
    r.field("state", &KeyBindMenu::state);
    r.field("frames", &KeyBindMenu::frames);
    r.field("lastKey", &KeyBindMenu::lastKey);
    r.method("textUpdate", &KeyBindMenu::textUpdate);
    r.method("save", &KeyBindMenu::save);
    r.method("reset", &KeyBindMenu::reset);
    r.method("quit", &KeyBindMenu::quit);
    r.method("addKey", &KeyBindMenu::addKey);
    r.method("addKeyGamepad", &KeyBindMenu::addKeyGamepad);
    r.method("changeItem", &KeyBindMenu::changeItem, rt::defaults(Int(0)));
}
