#pragma once
// Game controller axes the game gets again only once they are back within the press threshold:
// a stick or trigger pushed while an alert was up and still held as it closes is no press for
// the screen behind it. SDL may tell of such a push only after the box, as the game's window gets
// the keyboard back (it passes over a controller's pushes while the window lacks it), so every
// axis is held, not only those whose motions the alert's drop saw. On the game thread.

namespace app {

class HeldAxes {
public:
    // Every axis of every game controller open now.
    static void holdAll();
    // Whether a motion of a controller's axis to value reaches the game: not one past the press
    // threshold while the axis is held; one within it lets the axis go.
    static bool pass(int controller, int axis, double value);
    static void forget(int controller);
};

} // namespace app
