#pragma once
// A one-line text field. A click on it gives it the keyboard focus: the application's text
// input starts and the stage's focus moves to the field's own focus target, so typed text and
// keys reach it (and still bubble up to the stage, where the engine's keyboard sees them).
// Enter, Escape, a click elsewhere or another field taking the focus end it. At most one
// field of the kit has the focus at a time.
//
// Edits: typed and pasted text at the caret, Backspace, Delete; Left, Right, Home and End move
// the caret; a text longer than the box scrolls so that the caret stays in view while the field
// has the focus, and shows from its start without it; Ctrl+C copies the whole text, Ctrl+V pastes. After each
// edit `callback` gets the whole text and the action ("input", "backspace", "delete"). Outside text is
// bounded: the field holds at most MAX_BYTES bytes, control characters and line breaks are dropped, and
// broken UTF-8 is repaired as the JSON writer does.
//
// Sections: construction and lifetime, text and caret, focus, keys, text rules.

#include <functional>
#include <string>
#include <string_view>

#include "nexus/group/NxTypedSpriteGroup.h"
#include "nexus/input/NxStageListeners.h"

class NxText;
namespace display {
class FocusEvent;
class KeyboardEvent;
class Sprite;
class TextEvent;
class TextField;
} // namespace display

class NxUIInputText : public NxSpriteGroup {
    RT_CLASS(NxUIInputText)

    static constexpr size_t MAX_BYTES = 1024;
    static constexpr const char* INPUT_ACTION = "input";
    static constexpr const char* BACKSPACE_ACTION = "backspace";
    static constexpr const char* DELETE_ACTION = "delete";

    std::string name;
    Bool hasFocus = false;  // written through set_hasFocus
    size_t caretIndex = 0;  // byte index, always on a character edge
    Float fieldWidth = 150; // the box's width
    Float fieldHeight = 0;  // the box's height, from the font size
    // Called after each edit with the whole text and the action.
    std::function<void(const std::string& text, const std::string& action)> callback;
    // Told when the focus ends (the stepper reads its text then); kit-internal.
    std::function<void()> focusLost;

    Ref<NxSprite> _border, _back, _caret;
    Ref<NxText> _label;

    void construct(Float x = 0, Float y = 0, Float width = 150, const std::string& text = "", Int size = 8);
    void destroy() override;
    void update(Float elapsed) override;
    // The caret shows on the focused field only, whatever the page's visibility did to it.
    void draw() override;
    ~NxUIInputText() override;

    // ---- text and caret
    const std::string& get_text() const { return _text; }
    // Bounded and cleaned like pasted text; calls no callback; the caret goes to the end.
    std::string set_text(const std::string& value);

    // ---- focus
    Bool set_hasFocus(Bool value);
    // The field that has the focus, if any.
    static Ref<NxUIInputText> focused();
    static Bool anyHasFocus() { return focused() != nullptr; }
    // Ends the focus wherever it is; with tell false, focusLost is not called (a state going
    // away reads no typed number).
    static void endFocus(Bool tell = true);

    // ---- text rules
    // Outside text made fit for a field: line breaks and control characters dropped, broken
    // UTF-8 repaired (U+FFFD for each byte that starts no character), and the rest cut to at
    // most maxBytes on a character edge.
    static std::string cleanText(std::string_view text, size_t maxBytes = MAX_BYTES);

private:
    void onKeyDown(display::KeyboardEvent& event);
    void onTextInput(display::TextEvent& event);
    void onFocusOut(display::FocusEvent& event);
    // Inserts outside text at the caret, within the bound; whether anything changed.
    Bool insert(std::string_view text);
    void edited(const char* action);
    // Shows the text from its first shown character and puts the caret after the text before it.
    void placeCaret();
    // Moves the first shown character so that the caret is in view (the start without focus).
    void scrollToCaret();
    // The width of a piece of the text as the label lays it out, trailing blanks included.
    Float widthOf(std::string_view piece);
    Bool isDestroyed() const { return !group; }
    void releaseFocusTarget();

    std::string _text;
    std::string _shown; // what the label was last given
    size_t _scroll = 0; // byte index of the first character shown, on a character edge
    Ref<display::Sprite> _focusTarget;
    Ref<display::TextField> _measure; // lays out the text before the caret
    NxStageListeners _listeners;
    Float _textX = 0, _textY = 0; // the label's offset in the box
    Float _caretX = 0;            // the caret's offset in the box
    Bool _quietBlur = false;      // the focus ends without telling focusLost

    static inline WeakRef<NxUIInputText> _focused;
    static inline NxUIInputText* _focusedRaw = nullptr; // to tell a field dropped while focused
};
