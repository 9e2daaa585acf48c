#include "source/PauseSubState.h"

void PauseSubState::construct(Float x_, Float y_) {
    x = x_;
    y = y_;
    MusicBeatSubstate::construct();
}

void PauseSubState::update(Float elapsed) {
    MusicBeatSubstate::update(elapsed);
    // The press that opened the screen is still fresh in its first step.
    if (++updates == 1) return;
    Ref<Controls> controls = get_controls();
    if (controls && controls->get_PAUSE()) close();
}

RT_REFLECT(PauseSubState, "PauseSubState", MusicBeatSubstate) {
    r.field("x", &PauseSubState::x);
    r.field("y", &PauseSubState::y);
}
