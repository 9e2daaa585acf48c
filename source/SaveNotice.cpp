/*
 * Turns the failures gathered by the save writer into a text panel that hides itself. The
 * ENTER_FRAME listener drives it through frameAt: a new batch is worded by textFor and drawn by
 * show, which also sets the time to hide. A batch that arrives while the panel is up replaces its
 * text and restarts the time.
 */
#include "source/SaveNotice.h"

#include <algorithm>

#include "platform/display/Event.h"
#include "platform/display/Lib.h"
#include "platform/display/Stage.h"

namespace {
// A file's path and the reason are outside text: one line, bounded.
constexpr size_t kMaxPart = 160;
constexpr Float kPad = 6;

std::string plain(const std::string& text) {
    std::string out;
    // The cast matters where char is signed: bytes of 0x80 and above would be negative there, pass
    // the test for control characters and turn UTF-8 letters into "?".
    for (const char c : text.substr(0, kMaxPart))
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    if (text.size() > kMaxPart) out += "...";
    return out;
}
} // namespace

void SaveNotice::construct(Float x, Float y) {
    display::Sprite::construct();
    set_x(x);
    set_y(y);
    // An overlay: the pointer goes to what lies below it.
    mouseEnabled = false;
    mouseChildren = false;
    field = make<display::TextField>();
    field->selectable = false;
    field->mouseEnabled = false;
    field->set_wordWrap(true);
    field->set_autoSize(display::TextFieldAutoSize::LEFT);
    field->set_defaultTextFormat(make<display::TextFormat>(std::nullopt, 14.0, 0xFFFFFF));
    addChild(field);
    set_visible(false);
    // The notice holds its own listener, so a strong pointer here would keep it alive for good.
    WeakRef<SaveNotice> self = selfAs<SaveNotice>();
    addEventListener(display::Event::ENTER_FRAME, [self](display::Event&) {
        if (auto notice = self.lock()) notice->frameAt(display::Lib::getTimer());
    });
}

void SaveNotice::frameAt(Int ms) {
    const std::vector<display::SaveWriter::Failure> failures = display::SaveWriter::instance().takeFailures();
    if (!failures.empty()) {
        show(textFor(failures), ms);
    } else if (visible && ms - hideAt_ >= 0) {
        set_visible(false);
    }
}

std::string SaveNotice::textFor(const std::vector<display::SaveWriter::Failure>& failures) {
    std::string text;
    const size_t named = std::min(failures.size(), MAX_NAMED);
    for (size_t i = 0; i < named; ++i) {
        if (i > 0) text += "\n";
        text += "Could not save " + plain(failures[i].file.string()) + ": " + plain(failures[i].why);
    }
    // Five failures give three lines and "and 2 more".
    if (failures.size() > named) text += "\nand " + std::to_string(failures.size() - named) + " more";
    return text + "\nThe last save written stays.";
}

void SaveNotice::show(const std::string& text, Int ms) {
    const display::Stage* stage = get_stage();
    // Leaves the same margin on both sides: at x = 10 a 1280-pixel stage gives 1260.
    const Float width = std::max<Float>(200, (stage ? stage->stageWidth : 1280) - 2 * x);
    // The width goes in before the text is measured, because the wrapped text's height sets the
    // height of the box.
    field->set_width(width - 2 * kPad);
    field->set_x(kPad);
    field->set_y(kPad);
    field->set_text(text);
    graphics->clear();
    graphics->beginFill(0x000000, 0.8);
    graphics->drawRect(0, 0, width, field->get_height() + 2 * kPad);
    graphics->endFill();
    set_visible(true);
    hideAt_ = ms + SHOWN_MS;
}
