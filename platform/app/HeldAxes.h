#pragma once
// Game controller axes held after an alert box: a stick or trigger pushed past the press threshold
// while the box was up, and still pushed as it closes, is no press for the screen behind it. The
// game gets such an axis again once it comes back within the threshold, or once it is pushed past
// rest to the other side (a push the player makes now). An axis not held, whether never touched or
// let go while the box was up, acts on its first push. On the game thread.

namespace app {

class HeldAxes {
public:
    // Holds a controller's axis pushed to `side` (1 or -1) as the box closes. `queued` motions of
    // it that the box's drop kept are still to reach the game (its let-go while the box was up,
    // say), told before the hold applies.
    static void hold(int controller, int axis, int side, int queued);
    // Whether a motion of a controller's axis to value reaches the game: not one past the press
    // threshold on the side the axis is held to; one within it, or past it on the other side, lets
    // the axis go.
    static bool pass(int controller, int axis, double value);
    static void forget(int controller);
};

} // namespace app
