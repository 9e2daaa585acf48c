#pragma once
// The frame-rate counter overlay: a text field that counts the frame events of the last
// second and shows "FPS: n".

#include <deque>

#include "platform/display/TextField.h"

namespace display {

class FPS : public TextField {
public:
    // Frame events in the last second, as last measured.
    Int currentFPS = 0;

    void construct(Float x = 10, Float y = 10, Int color = 0x000000);

    Int get_textColor() const { return textColor_; }
    Int set_textColor(Int value);

    // One frame event at this time (the enterFrame listener calls it with Lib::getTimer()).
    void frameAt(Int ms);

private:
    std::deque<Int> times_;
    Int textColor_ = 0;
};

} // namespace display
