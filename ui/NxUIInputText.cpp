/*
 * Keeps an editable UTF-8 string, shows the part that fits in a box, and edits it while the field
 * has the keyboard. Events arrive through listeners on a focus target that is attached only during
 * focus. Each keyboard edit changes the string first, then edited() calls placeCaret() to scroll,
 * refresh the label and move the caret, and last the callback. Caret and scroll are byte indices
 * that must stay on character edges. The focused field is recorded in statics shared by all
 * fields.
 */
#include "ui/NxUIInputText.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "nexus/input/keyboard/NxKeyboard.h"
#include "nexus/input/mouse/NxMouse.h"
#include "nexus/text/NxText.h"
#include "platform/app/Application.h"
#include "platform/app/Clipboard.h"
#include "platform/display/FocusEvent.h"
#include "platform/display/KeyboardEvent.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/display/TextEvent.h"
#include "platform/display/TextField.h"
#include "runtime/Numbers.h"
#include "runtime/Text.h"
#include "ui/NxUI.h"
#include "ui/NxUIDropDownMenu.h"

namespace {

constexpr int KEY_BACKSPACE = 8, KEY_ENTER = 13, KEY_ESCAPE = 27, KEY_END = 35, KEY_HOME = 36, KEY_LEFT = 37,
              KEY_RIGHT = 39, KEY_DELETE = 46, KEY_C = 67, KEY_V = 86;

// Byte index of the character before i (i on a character edge of valid UTF-8).
size_t previousEdge(const std::string& s, size_t i) {
    if (i == 0) return 0;
    --i;
    // Continuation bytes have the form 10xxxxxx, so the loop stops on a lead byte: in "aé" (61 C3
    // A9), index 3 steps over A9 and gives 1.
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        --i;
    return i;
}

size_t nextEdge(const std::string& s, size_t i) {
    if (i >= s.size()) return s.size();
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        ++i;
    return i;
}

} // namespace

// ---- construction and lifetime

void NxUIInputText::construct(Float x_, Float y_, Float width, const std::string& text, Int size) {
    NxSpriteGroup::construct(x_, y_);
    size = std::clamp<Int>(size, 1, 256);
    // An infinite or NaN width becomes 150, a finite one is held to 4 to 4096; the lower limit
    // also keeps the caret's clamp range in order.
    fieldWidth = std::max<Float>(4, std::isfinite(width) ? std::min<Float>(width, 4096) : 150);
    fieldHeight = size + 6;
    const Int w = rt::floatToInt(fieldWidth), h = rt::floatToInt(fieldHeight);

    _border = make<NxSprite>();
    _border->makeGraphic(w, h, NxUI::BORDER_COLOR);
    _back = make<NxSprite>(1, 1);
    _back->makeGraphic(std::max(1, w - 2), std::max(1, h - 2), NxUI::BACK_COLOR);
    _textX = 1;
    _textY = 0;
    _label = make<NxText>(_textX, _textY, fieldWidth - 2, std::string(), size);
    _label->setFormat(std::nullopt, size, NxUI::TEXT_COLOR);
    _label->set_wordWrap(false);
    _caret = make<NxSprite>(2, 2);
    _caret->makeGraphic(1, std::max(1, h - 4), NxUI::TEXT_COLOR);
    _caret->visible = false;
    for (const auto& part : {_border, _back, std::static_pointer_cast<NxSprite>(_label), _caret})
        add(part);

    _measure = make<display::TextField>();
    // Same format as the label, or measured widths would not match the drawn text. set_text
    // follows, because placeCaret does nothing until these parts exist.
    _measure->set_defaultTextFormat(_label->textField->get_defaultTextFormat());
    set_text(text);
}

// During destruction a weak reference to this field no longer locks, so the raw pointer tells
// whether it had the focus. focusLost is not called here.
NxUIInputText::~NxUIInputText() {
    // Dropped while it had the focus: the application's text input is ended all the same.
    if (_focusedRaw == this) {
        _focusedRaw = nullptr;
        NxKeyboard::textFocus = false;
        if (auto* application = app::Application::current()) application->stopTextInput();
    }
    releaseFocusTarget();
}

void NxUIInputText::destroy() {
    // Comes first, while the label and focusLost still exist, since ending the focus lays out the
    // text again and reports it.
    if (hasFocus) set_hasFocus(false);
    releaseFocusTarget();
    _label = nullptr;
    _border = _back = _caret = nullptr;
    _measure = nullptr;
    callback = nullptr;
    focusLost = nullptr;
    NxSpriteGroup::destroy();
}

void NxUIInputText::update(Float elapsed) {
    NxSpriteGroup::update(elapsed);
    if (isDestroyed() || !NxG::mouse || !NxG::mouse->get_justPressed()) return;
    // A click on an open list that covers the field counts as a click elsewhere, so it ends the
    // focus.
    const Bool over =
        NxUI::mouseIn(*this, x, y, fieldWidth, fieldHeight) && !NxUIDropDownMenu::clickTaken(this);
    if (over != hasFocus) set_hasFocus(over);
}

void NxUIInputText::draw() {
    if (_caret) _caret->visible = hasFocus;
    NxSpriteGroup::draw();
}

// ---- text and caret

std::string NxUIInputText::set_text(const std::string& value) {
    _text = cleanText(value);
    caretIndex = _text.size();
    placeCaret();
    return _text;
}

void NxUIInputText::placeCaret() {
    if (!_caret || !_measure || !_label) return;
    scrollToCaret();
    // The label gets the whole tail from _scroll, and only when that differs from what it shows,
    // so a caret move within the view causes no new layout.
    if (std::string_view(_text).substr(_scroll) != _shown) {
        _shown = _text.substr(_scroll);
        _label->set_text(_shown);
    }
    const Float before = widthOf(std::string_view(_text).substr(_scroll, caretIndex - _scroll));
    // With a width of 150 and 30 of text before the caret: 1 + 2 + 30 = 33, and never more than
    // 148.
    _caretX = std::clamp<Float>(_textX + 2 + before, 1, fieldWidth - 2);
    _caret->set_x(x + _caretX);
    _caret->visible = hasFocus;
}

// Lays out the piece with the bar, then the bar alone, and subtracts, as in 33 - 3 = 30. Each call
// overwrites _measure's text.
Float NxUIInputText::widthOf(std::string_view piece) {
    // A bar after the text keeps trailing blanks in the measured width.
    _measure->set_text(std::string(piece) + "|");
    const Float withBar = _measure->get_textWidth();
    _measure->set_text("|");
    return withBar - _measure->get_textWidth();
}

void NxUIInputText::scrollToCaret() {
    if (!hasFocus || _text.empty()) {
        _scroll = 0;
        return;
    }
    const Float room = fieldWidth - _textX - 5;
    caretIndex = std::min(caretIndex, _text.size());
    // A caret left of the view pulls the start back to itself; this also keeps caretIndex -
    // _scroll from wrapping below zero.
    _scroll = std::min(_scroll, caretIndex);
    // The character edges up to the caret; widths shrink as the start moves right, so the first
    // start that fits is found by halving.
    std::vector<size_t> edges;
    for (size_t i = 0; i < caretIndex; i = nextEdge(_text, i))
        edges.push_back(i);
    edges.push_back(caretIndex);
    const std::string_view text(_text);
    // Returns the smallest index from lo to hi whose text up to end fits; hi is not tested and
    // must be known to fit. If only 3 and 4 of 0 to 4 fit, mid 2 fails, mid 3 fits, and 3 is
    // returned.
    auto firstFitting = [&](size_t lo, size_t hi, size_t end) {
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (widthOf(text.substr(edges[mid], end - edges[mid])) <= room)
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    };
    const size_t at = size_t(std::lower_bound(edges.begin(), edges.end(), _scroll) - edges.begin());
    // The caret ran out on the right, so the start moves right just far enough. The last edge is
    // the caret itself, whose empty piece fits.
    if (widthOf(text.substr(_scroll, caretIndex - _scroll)) > room) {
        _scroll = edges[firstFitting(at, edges.size() - 1, caretIndex)];
    } else if (_scroll > 0 && widthOf(text.substr(_scroll)) < room) {
        // Room left after the end (text deleted): earlier text comes back into view.
        _scroll = edges[firstFitting(0, at, _text.size())];
    }
}

// ---- focus

Ref<NxUIInputText> NxUIInputText::focused() {
    auto field = _focused.lock();
    return field && field->hasFocus ? field : nullptr;
}

void NxUIInputText::endFocus(Bool tell) {
    auto field = focused();
    if (!field) return;
    field->_quietBlur = !tell;
    field->set_hasFocus(false);
    field->_quietBlur = false;
}

Bool NxUIInputText::set_hasFocus(Bool value) {
    if (value == hasFocus) return value;
    if (value && isDestroyed()) return hasFocus;
    auto* application = app::Application::current();
    if (value) {
        // The old field must finish first: its stopTextInput would otherwise switch off the input
        // started below.
        if (auto previous = focused()) previous->set_hasFocus(false);
        hasFocus = true;
        _focused = selfAs<NxUIInputText>();
        _focusedRaw = this;
        NxKeyboard::textFocus = true;
        caretIndex = _text.size();
        if (application) application->startTextInput();
        if (!_focusTarget) _focusTarget = make<display::Sprite>();
        display::DisplayObjectContainer* home = NxG::game.get();
        if (!home) home = NxG::get_stage();
        if (home) {
            home->addChild(_focusTarget);
            auto self = WeakRef<NxUIInputText>(selfAs<NxUIInputText>());
            _listeners.add(_focusTarget.get(), display::KeyboardEvent::KEY_DOWN,
                           display::ListenerKey::of(this, &NxUIInputText::onKeyDown), self,
                           &NxUIInputText::onKeyDown);
            _listeners.add(_focusTarget.get(), display::TextEvent::TEXT_INPUT,
                           display::ListenerKey::of(this, &NxUIInputText::onTextInput), self,
                           &NxUIInputText::onTextInput);
            _listeners.add(_focusTarget.get(), display::FocusEvent::FOCUS_OUT,
                           display::ListenerKey::of(this, &NxUIInputText::onFocusOut), self,
                           &NxUIInputText::onFocusOut);
        }
        if (auto* stage = NxG::get_stage()) stage->set_focus(_focusTarget.get());
        placeCaret();
        return true;
    }
    // Cleared before the focus target is let go, so a FOCUS_OUT raised on the way finds hasFocus
    // false and does not run this a second time.
    hasFocus = false;
    if (_focusedRaw == this) {
        _focusedRaw = nullptr;
        _focused.reset();
        NxKeyboard::textFocus = false;
    }
    releaseFocusTarget();
    if (application) application->stopTextInput();
    placeCaret(); // back to the text's start, without the caret
    // The stepper may report its value here, and its state may drop this field.
    if (focusLost && !_quietBlur) {
        // The function is moved out for the call, so clearing or replacing focusLost inside it
        // does not destroy running code; it goes back only if the field lives and no new one was
        // set.
        auto keep = selfAs<NxUIInputText>();
        auto told = std::move(focusLost);
        focusLost = nullptr;
        told();
        if (!focusLost && !isDestroyed()) focusLost = std::move(told);
    }
    return false;
}

void NxUIInputText::releaseFocusTarget() {
    // Listeners go before the stage's focus is cleared, so that change does not come back as an
    // event. A focus already held by another object is left alone.
    _listeners.removeAll();
    if (!_focusTarget) return;
    if (auto* stage = NxG::get_stage())
        if (stage->get_focus() == _focusTarget.get()) stage->set_focus(nullptr);
    if (auto parent = _focusTarget->get_parent()) parent->removeChild(_focusTarget);
}

// ---- keys

void NxUIInputText::onKeyDown(display::KeyboardEvent& event) {
    if (!hasFocus || isDestroyed()) return;
    if (event.ctrlKey && event.keyCode == KEY_C) {
        app::Clipboard::setText(_text);
        return;
    }
    if (event.ctrlKey && event.keyCode == KEY_V) {
        if (insert(app::Clipboard::getText())) edited(INPUT_ACTION);
        return;
    }
    switch (event.keyCode) {
    case KEY_BACKSPACE:
        if (caretIndex > 0) {
            // Erases the whole character, not one byte: with "aé" and the caret at 3, from is 1
            // and two bytes go.
            const size_t from = previousEdge(_text, caretIndex);
            _text.erase(from, caretIndex - from);
            caretIndex = from;
            edited(BACKSPACE_ACTION);
        }
        break;
    case KEY_DELETE:
        if (caretIndex < _text.size()) {
            _text.erase(caretIndex, nextEdge(_text, caretIndex) - caretIndex);
            edited(DELETE_ACTION);
        }
        break;
    case KEY_LEFT:
        caretIndex = previousEdge(_text, caretIndex);
        placeCaret();
        break;
    case KEY_RIGHT:
        caretIndex = nextEdge(_text, caretIndex);
        placeCaret();
        break;
    case KEY_HOME:
        caretIndex = 0;
        placeCaret();
        break;
    case KEY_END:
        caretIndex = _text.size();
        placeCaret();
        break;
    case KEY_ENTER:
    case KEY_ESCAPE:
        set_hasFocus(false);
        break;
    default:
        break;
    }
}

// The stage's focus went elsewhere.
void NxUIInputText::onFocusOut(display::FocusEvent&) {
    if (hasFocus) set_hasFocus(false);
}

void NxUIInputText::onTextInput(display::TextEvent& event) {
    if (!hasFocus || isDestroyed()) return;
    if (insert(event.text)) edited(INPUT_ACTION);
}

Bool NxUIInputText::insert(std::string_view text) {
    // The inner min keeps the unsigned subtraction from wrapping. With 1020 bytes held, 4 are
    // left, so of "ééé" two characters go in.
    const std::string room = cleanText(text, MAX_BYTES - std::min(MAX_BYTES, _text.size()));
    if (room.empty()) return false;
    _text.insert(caretIndex, room);
    caretIndex += room.size();
    return true;
}

void NxUIInputText::edited(const char* action) {
    placeCaret();
    if (!callback) return;
    // The callback may rebuild the page and destroy this field.
    auto keep = selfAs<NxUIInputText>();
    auto call = std::move(callback);
    callback = nullptr;
    // A copy, since the callback may call set_text and change _text while it reads its argument.
    // While the call runs callback is empty, so an edit made inside it is not reported.
    const std::string whole = _text;
    call(whole, action);
    if (!callback && !isDestroyed()) callback = std::move(call);
}

// ---- text rules

std::string NxUIInputText::cleanText(std::string_view text, size_t maxBytes) {
    static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(std::min(text.size(), maxBytes));
    for (size_t i = 0; i < text.size();) {
        // A length of 0 marks a byte that starts no valid character; U+FFFD takes its place and
        // the scan moves on by one byte, so the loop always advances.
        const size_t length = rt::utf8Sequence(text, i);
        std::string_view unit = length ? text.substr(i, length) : REPLACEMENT;
        i += length ? length : 1;
        const unsigned char lead = static_cast<unsigned char>(unit[0]);
        if (lead < 0x20 || lead == 0x7F) continue;
        // C1 controls, U+0080 to U+009F.
        if (lead == 0xC2 && static_cast<unsigned char>(unit[1]) < 0xA0) continue;
        // Stops at the first character that would pass the limit, even if a shorter one follows,
        // so no character is split.
        if (out.size() + unit.size() > maxBytes) break;
        out += unit;
    }
    return out;
}

RT_REFLECT(NxUIInputText, "nexus.ui.NxUIInputText", NxSpriteGroup) {
    r.field("name", &NxUIInputText::name);
    r.field("hasFocus", &NxUIInputText::hasFocus);
}
