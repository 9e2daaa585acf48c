#pragma once
// The key-binding menu: a sub-screen over the options screens that shows the four direction
// bindings of the keyboard or of the gamepad (KeyBinds::gamepad, switched with TAB), lets the
// player pick a row and press its new key or button, and writes the eight direction bindings
// to the settings store, flushing it and reloading player one's controls after every binding
// and on the way out. No direction is left without a key of its own and no key presses two
// actions: a stored set that breaks this (an older version's) is mended as the menu opens, a
// refused key or button (the blacklist, a key the game keeps for something else) leaves the row
// as it was and is named on the help line, and a row whose key another row takes gets its
// default back, or, when that default is taken too, the key the other row gave up, else a free
// one (KeyBinds).

#include <optional>
#include <string>
#include <vector>

#include "nexus/NxSprite.h"
#include "nexus/NxSubState.h"
#include "nexus/text/NxText.h"

class KeyBindMenu : public NxSubState {
    RT_CLASS(KeyBindMenu)

    using Binding = std::optional<std::string>; // null: no binding

    Ref<NxText> keyTextDisplay;
    std::vector<std::string> keyText{"LEFT", "DOWN", "UP", "RIGHT"};
    std::vector<std::string> defaultKeys{"A", "S", "W", "D", "R"};
    std::vector<std::string> defaultGpKeys{"DPAD_LEFT", "DPAD_DOWN", "DPAD_UP", "DPAD_RIGHT"};
    Int curSelected = 0;
    std::vector<Binding> keys;   // LEFT, DOWN, UP, RIGHT
    std::vector<Binding> gpKeys; // LEFT, DOWN, UP, RIGHT
    Binding tempKey = std::string();
    std::vector<std::string> blacklist{"ESCAPE", "ENTER", "BACKSPACE", "SPACE", "TAB"};
    Ref<NxSprite> blackBox;
    Ref<NxText> infoText;
    std::string state = "select";
    Int frames = 0;
    std::string lastKey;
    std::optional<std::string> lastKeyUse; // what the game keeps lastKey for; null: blacklisted
    // The keyboard's text focus is this menu's: set while a row waits for its key.
    Bool keyboardTaken = false;

    // Reads the eight direction bindings from the settings store.
    void construct(std::optional<NxColor> bgColor = std::nullopt);

    void create() override;
    void update(Float elapsed) override;
    void destroy() override;

    void textUpdate();
    void changeItem(Int amount = 0);
    void addKey(const std::string& name);
    void addKeyGamepad(const std::string& name);
    void save();
    void reset();
    void quit();

    // The help line as every update shows it: the line for the current mode, then a line
    // naming the last refused key and why.
    std::string helpText() const;
    // The first line pair alone, as the menu opens.
    static std::string helpLine();

private:
    void updateSelect();
    void updateInput();
    void updateWaiting();
    void play(const std::string& sound) const;
    // A row waiting for its key takes the keyboard as a text field does, so that a key it
    // refuses (a volume key) acts on nothing else.
    void takeKeyboard(Bool take);
    // Offers name to the selected row of rows (keys or gpKeys): bound, or refused; the rows
    // that held it get keys of their own back.
    void offer(std::vector<Binding>& rows, Bool pad, const std::string& name, Bool refused);
    // Names the refused key on the help line, with what the game keeps it for when not blacklisted.
    void refuse(const std::string& name, std::optional<std::string> use);
};
