#pragma once
// The system cursor over the application's window.

namespace display {

class Mouse {
public:
    static void show();
    static void hide();
    static bool visible() { return visible_; }

private:
    static bool visible_;
};

} // namespace display
