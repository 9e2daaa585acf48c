/*
 * Steps one axis's velocity over the elapsed time, then limits its size in both directions.
 */
#include "nexus/math/NxVelocity.h"

Float NxVelocity::computeVelocity(Float velocity, Float acceleration, Float drag, Float max, Float elapsed) {
    if (acceleration != 0) { // a NaN counts as not 0
        velocity += acceleration * elapsed;
    } else if (drag != 0) {
        // With velocity 5 and d 10 neither test holds, so it stops at 0 rather than reaching -5.
        Float d = drag * elapsed;
        if (velocity - d > 0)
            velocity -= d;
        else if (velocity + d < 0)
            velocity += d;
        else
            velocity = 0;
    }
    if (velocity != 0 && max != 0) {
        if (velocity > max)
            velocity = max;
        else if (velocity < -max)
            velocity = -max;
    }
    return velocity;
}
