#include "platform/display/FPS.h"

#include "platform/display/Lib.h"

namespace display {

void FPS::construct(Float x, Float y, Int color) {
    TextField::construct();
    set_x(x);
    set_y(y);
    selectable = false;
    // An overlay: the pointer goes to what lies below it.
    mouseEnabled = false;
    set_width(150);
    set_defaultTextFormat(make<TextFormat>(std::nullopt, 12.0, color));
    textColor_ = color;
    set_text("FPS: ");
    // Held weakly: the listener lives in this object's own list.
    WeakRef<FPS> self = selfAs<FPS>();
    addEventListener(Event::ENTER_FRAME, [self](Event&) {
        if (auto f = self.lock()) f->frameAt(Lib::getTimer());
    });
}

Int FPS::set_textColor(Int value) {
    textColor_ = value;
    auto format = make<TextFormat>();
    format->color = value;
    set_defaultTextFormat(format);
    setTextFormat(format);
    return value;
}

void FPS::frameAt(Int ms) {
    times_.push_back(ms);
    while (!times_.empty() && times_.front() <= ms - 1000)
        times_.pop_front();
    Int count = static_cast<Int>(times_.size());
    if (count == currentFPS) return;
    currentFPS = count;
    set_text("FPS: " + std::to_string(count));
}

} // namespace display
